// Non-blocking reads and writes on the caller's descriptors.
#include "platform/line_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool is_socket(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
}

// What poll reports for fd now, without waiting (0: nothing).
short poll_now(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r > 0 ? p.revents : 0;
}

// Ready, or at its end or failed: the call that follows will not wait.
bool may_wait(const line_stream& stream, short events) {
    if (stream.socket || stream.nonblocking || poll_now(stream.fd, events) != 0) return false;
    errno = EAGAIN;
    return true;
}

// A tty read with VMIN 0 gives 0 for "nothing yet" as well as after a
// hang-up; only the hang-up shows in poll.
bool hung_up(int fd) { return poll_now(fd, POLLIN) & (POLLHUP | POLLERR | POLLNVAL); }

}  // namespace

line_stream stream_of(int fd, bool nonblocking) {
    bool socket = is_socket(fd);
    return {fd, socket, nonblocking, !socket && isatty(fd)};
}

ssize_t stream_read(const line_stream& stream, uint8_t* buffer, size_t size) {
    if (may_wait(stream, POLLIN)) return -1;
    ssize_t n;
    do n = stream.socket ? recv(stream.fd, buffer, size, MSG_DONTWAIT) : read(stream.fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n == 0 && stream.tty && !hung_up(stream.fd)) {
        errno = EAGAIN;
        return -1;
    }
    return n;
}

ssize_t stream_write(const line_stream& stream, const uint8_t* buffer, size_t size) {
    if (may_wait(stream, POLLOUT)) return -1;
    ssize_t n;
    do n = stream.socket ? send(stream.fd, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(stream.fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}
