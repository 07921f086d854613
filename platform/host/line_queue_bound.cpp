// The bound of the kernel's queue for the caller: which one the line's
// output stream gets, the options it rests on, and the room it leaves.
#include "platform/host/line_queue_bound.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/host_calls.h"
#include "platform/host/line_device.h"

namespace {

constexpr long queue_time_ms = 50;         // what a tty's own output queue may hold, in time at its speed
constexpr int longest_queue_wait_ms = 10;  // the door's own bound, which no poll marks: looked at this often
// A Unix socket's poll says "writable" while its queue is at most a quarter
// of its send buffer: a buffer of four times this makes it say so while a
// refill of at least line_socket_bound less this fits.
constexpr int unix_wake_queue = 12 * 1024;
constexpr int tcp_wake_unsent = line_socket_bound / 2;  // TCP_NOTSENT_LOWAT: poll says "writable" below it

// How the kernel's queue for the caller is kept bounded.
enum class output_bound { none, tcp_unsent, unix_queue, tty_queue };

int output_fd = -1;              // the line's output, whose queue is bounded
output_bound bound = output_bound::none;  // how the kernel's queue is bounded
int queue_bound = 0;             // the bytes the kernel may hold for the caller (bounded lines)
int queue_wait_ms = 0;           // a tty's wait while its queue stands at its bound
int found_unsent_lowat = -1;     // TCP_NOTSENT_LOWAT as found, -1 when not changed
int found_no_delay = -1;         // TCP_NODELAY as found, -1 when not changed
int found_send_buffer = -1;      // a Unix socket's SO_SNDBUF as found, -1 when not changed

// A tty's queue may hold queue_time_ms of output at its speed, never less
// than the FIFO; the wait while it is full lasts about a quarter of that.
void bound_tty_queue(int fd) {
    long per_second = tty_characters_per_second(fd);
    if (per_second <= 0) return;
    bound = output_bound::tty_queue;
    queue_bound = int(std::max<long>(line_ahead_limit, per_second * queue_time_ms / 1000));
    queue_wait_ms = int(std::clamp<long>(queue_bound * 1000L / (4 * per_second), 1, longest_queue_wait_ms));
}

// The door hands a TCP socket a whole refill per call, so Nagle's wait for
// the last segment's acknowledgement only holds back what comes alone: the
// end of a stream, a prompt, the echo of a key. Those go at once.
void send_without_delay() {
    int value = 0;
    if (host_io.socket_option(output_fd, IPPROTO_TCP, TCP_NODELAY, &value, false) != 0 || value != 0) return;
    found_no_delay = value;
    value = 1;
    host_io.socket_option(output_fd, IPPROTO_TCP, TCP_NODELAY, &value, true);
}

// A socket's queue bound, and the option that makes its poll say when there
// is room again; the options found are put back at every way out.
void bound_socket_queue(stream_kind kind) {
    int value = 0;
    if (kind == stream_kind::tcp_socket &&
        host_io.socket_option(output_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, false) == 0) {
        found_unsent_lowat = value;
        value = tcp_wake_unsent;
        host_io.socket_option(output_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, true);
        bound = output_bound::tcp_unsent;
        send_without_delay();
    }
    if (kind == stream_kind::unix_socket &&
        host_io.socket_option(output_fd, SOL_SOCKET, SO_SNDBUF, &value, false) == 0) {
        found_send_buffer = value;
        value = 2 * unix_wake_queue;  // doubled by the kernel: four times the wake queue
        host_io.socket_option(output_fd, SOL_SOCKET, SO_SNDBUF, &value, true);
        bound = output_bound::unix_queue;
    }
    if (bound != output_bound::none) queue_bound = line_socket_bound;
}

int queue_request() {
    switch (bound) {
    case output_bound::tcp_unsent: return SIOCOUTQNSD;
    case output_bound::unix_queue: return SIOCOUTQ;
    default: return TIOCOUTQ;
    }
}

// Bytes the kernel holds for the caller now; -1 where it does not tell.
int kernel_queued() {
    int queued = 0;
    int r;
    do r = host_io.ioctl_value(output_fd, unsigned(queue_request()), &queued);
    while (r < 0 && errno == EINTR);
    return r == 0 ? queued : -1;
}

}  // namespace

void bound_line_queue(const line_stream& output) {
    output_fd = output.fd;
    if (output.kind == stream_kind::serial_tty) bound_tty_queue(output.fd);
    if (output.socket) bound_socket_queue(output.kind);
}

bool queue_bounded() { return bound != output_bound::none; }

int queue_room(int most) {
    int queued = kernel_queued();
    return queued < 0 ? most : std::clamp(queue_bound - queued, 0, most);
}

int queue_look_interval_ms() { return bound == output_bound::tty_queue ? queue_wait_ms : 0; }

void restore_queue_options() {
    if (found_unsent_lowat >= 0)
        host_io.socket_option(output_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &found_unsent_lowat, true);
    if (found_no_delay >= 0) host_io.socket_option(output_fd, IPPROTO_TCP, TCP_NODELAY, &found_no_delay, true);
    if (found_send_buffer >= 0) {
        int value = found_send_buffer / 2;  // the kernel doubles what it is given
        host_io.socket_option(output_fd, SOL_SOCKET, SO_SNDBUF, &value, true);
    }
}

void give_back_queue_options() {
    restore_queue_options();
    found_unsent_lowat = found_send_buffer = found_no_delay = -1;
}

void reset_line_queue_bound() {
    output_fd = -1;
    bound = output_bound::none;
    queue_bound = queue_wait_ms = 0;
    found_unsent_lowat = found_send_buffer = found_no_delay = -1;
}
