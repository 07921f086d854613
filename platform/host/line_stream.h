// The caller's descriptors as byte streams that never block: a socket
// through recv and send without waiting; a tty, pipe or file through a
// description of the line's own, opened non-blocking (the board's own
// description and its flags are left alone); and where no such description
// can be had, the board's descriptor only when poll says it is ready. Every
// call goes through the host call table.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

enum class stream_kind { closed, tcp_socket, unix_socket, other_socket, serial_tty, pseudo_terminal, other };

struct line_stream {
    int fd = -1;
    stream_kind kind = stream_kind::closed;
    bool socket = false;       // recv/send with MSG_DONTWAIT
    bool nonblocking = false;  // a description of the line's own, opened with O_NONBLOCK
    bool owned = false;        // fd is the line's: closed when the line is forgotten
    bool tty = false;          // a terminal: its reads (VMIN 0) return 0 when nothing has come
};

// What a descriptor is (closed when it is not open).
stream_kind kind_of(int fd);
bool is_socket_kind(stream_kind kind);

// The stream for a descriptor the board passed. A tty, pipe or file is
// opened again, non-blocking, for the access it was opened with.
line_stream take_stream(int fd);
// The stream for a descriptor the line opened itself, non-blocking.
line_stream own_stream(int fd);
// Closes what the stream owns.
void release_stream(line_stream& stream);

// As read(2) and write(2), retried on EINTR: -1 with errno EAGAIN when the
// call would wait, or when a tty has nothing yet (0 only once it has hung
// up); a write never raises SIGPIPE on a socket.
ssize_t stream_read(const line_stream& stream, uint8_t* buffer, size_t size);
ssize_t stream_write(const line_stream& stream, const uint8_t* buffer, size_t size);
