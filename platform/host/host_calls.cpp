// The real host calls behind the seam, and the table in use.
#include "platform/host/host_calls.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

int poll_real(pollfd* fds, nfds_t count, int timeout_ms, const sigset_t* mask) {
    if (timeout_ms < 0) return ppoll(fds, count, nullptr, mask);
    timespec timeout{timeout_ms / 1000, long(timeout_ms % 1000) * 1000000};
    return ppoll(fds, count, &timeout, mask);
}

int ioctl_real(int fd, unsigned long request, int* value) { return ioctl(fd, request, value); }

int socket_option_real(int fd, int level, int name, int* value, bool set) {
    if (set) return setsockopt(fd, level, name, value, sizeof *value);
    socklen_t size = sizeof *value;
    return getsockopt(fd, level, name, value, &size);
}

int64_t clock_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t monotonic_real() { return clock_ns(CLOCK_MONOTONIC); }
// The fine clock: the coarse one stands up to a tick behind it, and a clock
// that starts on a minute (faketime's) would then read the minute before.
int64_t wall_clock_real() { return clock_ns(CLOCK_REALTIME); }

constexpr host_calls real_calls = {
    ::read, ::write, ::recv, ::send, poll_real, ioctl_real, socket_option_real, ::fstat, monotonic_real, wall_clock_real,
};

}  // namespace

host_calls host_io = real_calls;

const host_calls& real_host_calls() { return real_calls; }

void replace_host_calls(const host_calls& calls) { host_io = calls; }

void restore_host_calls() { host_io = real_calls; }

int64_t host_wall_clock_ns() { return host_io.wall_clock_ns(); }

int64_t host_monotonic_ms() { return host_io.monotonic_ns() / 1000000; }

int64_t coarse_monotonic_ms() { return clock_ns(CLOCK_MONOTONIC_COARSE) / 1000000; }
