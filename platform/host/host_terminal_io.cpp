// EINTR handled once for the console's reads and waits.
#include "platform/host/host_terminal_io.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host_calls.h"

// Calls a signal interrupts are made again: the read simply restarts, while the wait keeps a fixed
// end time, so repeated signals cannot stretch it.
ssize_t read_some(int fd, void* data, size_t count) {
    for (;;) {
        ssize_t n = read(fd, data, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int64_t end = host_monotonic_ms() + timeout_ms;
    for (;;) {
        int got = poll(&p, 1, timeout_ms);
        if (got >= 0) return got > 0 && (p.revents & POLLIN);
        if (errno != EINTR) return false;
        timeout_ms = int(end - host_monotonic_ms());
        // A negative timeout would make poll wait without end; 100 ms interrupted after 30 polls
        // again for 70, and exactly 0 still looks once.
        if (timeout_ms < 0) return false;
    }
}
