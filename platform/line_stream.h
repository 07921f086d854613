// The caller's descriptors as byte streams that never block: a socket through
// recv and send without waiting, a descriptor of the line's own (opened
// non-blocking) as it is, and the board's other descriptors (ttys, pipes)
// only when poll says they are ready, so their flags are never changed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct line_stream {
    int fd = -1;
    bool socket = false;       // recv/send with MSG_DONTWAIT
    bool nonblocking = false;  // opened with O_NONBLOCK by the line itself
    bool tty = false;          // a terminal: its reads return 0 when nothing has come
};

line_stream stream_of(int fd, bool nonblocking);

// As read(2) and write(2), retried on EINTR: -1 with errno EAGAIN when the
// call would wait, or when a tty has nothing yet (0 only once it has hung
// up); a write never raises SIGPIPE on a socket.
ssize_t stream_read(const line_stream& stream, uint8_t* buffer, size_t size);
ssize_t stream_write(const line_stream& stream, const uint8_t* buffer, size_t size);
