// The host calls of the caller's line and of the waits, gathered in one
// replaceable table: the line's reads and writes (read/write on ttys and
// pipes, recv/send on sockets), what it asks of its descriptors (fstat, the
// socket options, the queue-size and modem-line ioctls), the poll behind
// every wait, and the two clocks (the monotonic clock of the line, the waits
// and the time limit, and the wall clock of the BIOS clock and the time of
// day the limit starts from).
//
// This is the program's one seam for host I/O: a test or a fuzz target puts
// its own functions in place (a scripted caller line, a clock it moves) and
// the line and the waits run over them with no real socket and no real
// clock. Each function behaves as the POSIX call it is named for: the same
// arguments, results and errno. A replacement is handed every wait source,
// the console's descriptors included, and may pass those to the real calls
// (real_host_calls).
//
// A scripted caller on a descriptor number of its choosing, wired with
// VOSKO_LINE=fd:N (start_host_line_from), needs: fstat giving S_IFSOCK;
// socket_option answering SO_TYPE (SOCK_STREAM) and SO_DOMAIN (AF_UNIX, or
// AF_INET for TCP_NOTSENT_LOWAT), and taking SO_SNDBUF or TCP_NOTSENT_LOWAT;
// ioctl_value answering SIOCOUTQ (or SIOCOUTQNSD), the bytes the caller has
// not taken; recv and send with MSG_DONTWAIT (-1 with EAGAIN when there is
// nothing or no room, recv 0 for a hang-up); and poll reporting POLLIN and
// POLLOUT for it. Moving both clocks moves the time limit, the wall clock
// alone only the time of day; a poll that moves both clocks by its time-out
// makes every wait pass at once (tests/support/scripted_clock does that).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/host_services.h"

struct host_calls {
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    ssize_t (*recv)(int fd, void* buffer, size_t size, int flags);
    ssize_t (*send)(int fd, const void* buffer, size_t size, int flags);
    // ppoll with a millisecond timeout (-1: none) and the signal mask to
    // wait under (null: the current one).
    int (*poll)(pollfd* fds, nfds_t count, int timeout_ms, const sigset_t* mask);
    // ioctl with an int argument: TIOCOUTQ, SIOCOUTQ, SIOCOUTQNSD, TIOCMGET,
    // TIOCMBIS, TIOCMBIC.
    int (*ioctl_value)(int fd, unsigned long request, int* value);
    // getsockopt (set false) or setsockopt (set true) of an int option.
    int (*socket_option)(int fd, int level, int name, int* value, bool set);
    int (*fstat)(int fd, struct stat* info);
    // Nanoseconds of CLOCK_MONOTONIC, and of CLOCK_REALTIME since the epoch.
    int64_t (*monotonic_ns)();
    int64_t (*wall_clock_ns)();
};

// The table in use; every call of the line and the waits goes through it.
extern host_calls host_io;

// The real calls.
const host_calls& real_host_calls();

// Puts a replacement in place, or the real calls back.
void replace_host_calls(const host_calls& calls);
void restore_host_calls();

// host_wall_clock_ns (host_services.h): the wall clock, through the table.

// host_monotonic_ms (host_services.h): milliseconds of the monotonic clock,
// through the table.
// The same clock read cheaply, a few milliseconds coarse (the kernel's last
// tick, not through the table): for the pacing of output flushes, which the
// console and the terminal look at on every write.
int64_t coarse_monotonic_ms();
