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

// Ready, or at its end or failed: the call that follows will not wait.
bool will_not_block(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do r = poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

bool may_wait(const line_stream& stream, short events) {
    if (stream.socket || stream.nonblocking || will_not_block(stream.fd, events)) return false;
    errno = EAGAIN;
    return true;
}

}  // namespace

line_stream stream_of(int fd, bool nonblocking) { return {fd, is_socket(fd), nonblocking}; }

ssize_t stream_read(const line_stream& stream, uint8_t* buffer, size_t size) {
    if (may_wait(stream, POLLIN)) return -1;
    ssize_t n;
    do n = stream.socket ? recv(stream.fd, buffer, size, MSG_DONTWAIT) : read(stream.fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t stream_write(const line_stream& stream, const uint8_t* buffer, size_t size) {
    if (may_wait(stream, POLLOUT)) return -1;
    ssize_t n;
    do n = stream.socket ? send(stream.fd, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(stream.fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}
