// Test lines and their caller's side.
#include "tests/support/serial_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/line_exchange.h"
#include "platform/machine/interrupts.h"
#include "tests/support/test_startup.h"

// Makes connected pairs of descriptors, one end for the door and one for the test, and carries
// bytes through the test's end. A line from one of the makers goes through fd_setting into
// start_serial_model, which wires the door's end; caller_send and caller_receive then play the
// caller. Receiving depends on pump_line, as it gives the door its turns to run. A test_line has
// no destructor that closes its descriptors, so close_line must be called.
test_line make_socket_line() {
    int fds[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    return {fds[0], fds[1], ""};
}

test_line make_tcp_line(int caller_receive_buffer) {
    test_line line;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed address asks for port 0, so the system picks a free one; getsockname writes it
    // back into address for the connect below.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        line.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect, since TCP settles its window scaling during the handshake.
        if (caller_receive_buffer > 0)
            setsockopt(line.caller, SOL_SOCKET, SO_RCVBUF, &caller_receive_buffer, sizeof caller_receive_buffer);
        // The kernel completes the connection in the listener's backlog, so connect returns before
        // accept4 is called and one thread can do both.
        if (connect(line.caller, reinterpret_cast<sockaddr*>(&address), size) == 0)
            line.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(listener);
    return line;
}

test_line make_pty_line() {
    int master = -1, slave = -1;
    char name[128] = {};
    openpty(&master, &slave, name, nullptr, nullptr);
    return {slave, master, name};
}

void close_line(test_line& line) {
    if (line.door >= 0) close(line.door);
    if (line.caller >= 0) close(line.caller);
    // With both ends at -1, closing the line again does nothing.
    line.door = line.caller = -1;
}

void start_serial_model(std::string_view setting) { start_pieces({piece::line}, {.line = setting}); }

std::string fd_setting(const test_line& line, bool telnet) {
    return (telnet ? "telnet:" : "fd:") + std::to_string(line.door);
}

void caller_send(const test_line& line, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(line.caller, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// May return more than count, since a read takes up to 512 bytes: asked for 10 with 300 waiting,
// it returns all 300.
std::string caller_receive(const test_line& line, size_t count, int quiet_ms) {
    std::string got;
    while (got.size() < count) {
        pump_line();
        pollfd p{line.caller, POLLIN, 0};
        int waited = 0;
        int r = 0;
        // Short polls with the door pumped between them: the door's output
        // moves only at its interrupt points.
        while ((r = poll(&p, 1, 5)) == 0 && waited < quiet_ms) {
            pump_line();
            // With quiet_ms at 200 the loop pumps 40 times before giving up; the count starts
            // again at 0 after each read.
            waited += 5;
        }
        if (r <= 0 || !(p.revents & POLLIN)) break;
        char buffer[512];
        ssize_t n = read(line.caller, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

void pump_line() {
    for (int i = 0; i < 4; ++i) {
        service_host_line();
        interrupt_point();
    }
}
