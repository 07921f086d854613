// Closed standard descriptors held with /dev/null.
#include "platform/host/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool was_closed[3] = {};  // descriptors 0, 1 and 2 found closed

}  // namespace

void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        was_closed[fd] = false;
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        was_closed[fd] = true;
        // The lowest free number is this one: the ones below it are open.
        int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) close(held);
    }
}

bool standard_descriptor_was_closed(int fd) { return fd >= 0 && fd <= STDERR_FILENO && was_closed[fd]; }
