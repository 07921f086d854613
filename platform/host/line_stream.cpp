// Non-blocking reads and writes on the caller's descriptors.
#include "platform/host/line_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/host_calls.h"

namespace {

// Device majors of pseudo-terminal slaves: Unix98 (136 to 143) and the old BSD ones (3).
constexpr unsigned first_pty_slave_major = 136;
constexpr unsigned last_pty_slave_major = 143;
constexpr unsigned bsd_pty_slave_major = 3;

bool pty_major(unsigned major_number) {
    return (major_number >= first_pty_slave_major && major_number <= last_pty_slave_major) ||
           major_number == bsd_pty_slave_major;
}

stream_kind socket_kind(int fd) {
    int type = 0, domain = 0;
    if (host_io.socket_option(fd, SOL_SOCKET, SO_TYPE, &type, false) != 0 ||
        host_io.socket_option(fd, SOL_SOCKET, SO_DOMAIN, &domain, false) != 0 || type != SOCK_STREAM)
        return stream_kind::other_socket;
    if (domain == AF_INET || domain == AF_INET6) return stream_kind::tcp_socket;
    if (domain == AF_UNIX) return stream_kind::unix_socket;
    return stream_kind::other_socket;
}

// What poll reports for fd now, without waiting (0: nothing).
short poll_now(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do r = host_io.poll(&p, 1, 0, nullptr);
    while (r < 0 && errno == EINTR);
    return r > 0 ? p.revents : 0;
}

// Ready, or at its end or failed: the call that follows will not wait.
bool may_wait(const line_stream& stream, short events) {
    if (stream.socket || stream.nonblocking || poll_now(stream.fd, events) != 0) return false;
    errno = EAGAIN;
    return true;
}

// A description of the line's own on the same tty, pipe or file, with its
// own O_NONBLOCK; -1 where the descriptor cannot be opened again.
int reopen_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int fresh;
    do fresh = open(path.c_str(), (flags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fresh < 0 && errno == EINTR);
    return fresh;
}

bool is_tty_kind(stream_kind kind) { return kind == stream_kind::serial_tty || kind == stream_kind::pseudo_terminal; }

// A tty read with VMIN 0 gives 0 for "nothing yet" as well as after a
// hang-up; only the hang-up shows in poll.
bool hung_up(int fd) { return poll_now(fd, POLLIN) & (POLLHUP | POLLERR | POLLNVAL); }

}  // namespace

stream_kind kind_of(int fd) {
    struct stat info {};
    if (fd < 0 || host_io.fstat(fd, &info) != 0) return stream_kind::closed;
    if (S_ISSOCK(info.st_mode)) return socket_kind(fd);
    if (S_ISCHR(info.st_mode) && isatty(fd))
        return pty_major(major(info.st_rdev)) ? stream_kind::pseudo_terminal : stream_kind::serial_tty;
    return stream_kind::other;
}

bool is_socket_kind(stream_kind kind) {
    return kind == stream_kind::tcp_socket || kind == stream_kind::unix_socket || kind == stream_kind::other_socket;
}

line_stream take_stream(int fd) {
    line_stream stream{fd, kind_of(fd)};
    if (stream.kind == stream_kind::closed) return stream;
    stream.socket = is_socket_kind(stream.kind);
    stream.tty = is_tty_kind(stream.kind);
    if (stream.socket) return stream;
    int fresh = reopen_nonblocking(fd);
    if (fresh >= 0) {
        stream.fd = fresh;
        stream.nonblocking = stream.owned = true;
    }
    return stream;
}

line_stream own_stream(int fd) {
    line_stream stream{fd, kind_of(fd)};
    stream.tty = is_tty_kind(stream.kind);
    stream.nonblocking = stream.owned = true;
    return stream;
}

void release_stream(line_stream& stream) {
    if (stream.owned && stream.fd >= 0) close(stream.fd);
    stream = line_stream{};
}

ssize_t stream_read(const line_stream& stream, uint8_t* buffer, size_t size) {
    if (may_wait(stream, POLLIN)) return -1;
    ssize_t n;
    do n = stream.socket ? host_io.recv(stream.fd, buffer, size, MSG_DONTWAIT) : host_io.read(stream.fd, buffer, size);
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
    do n = stream.socket ? host_io.send(stream.fd, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                         : host_io.write(stream.fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}
