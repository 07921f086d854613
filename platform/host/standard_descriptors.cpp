// Closed standard descriptors held with /dev/null.
#include "platform/host/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one: the ones below it are open.
        int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) close(held);
    }
}
