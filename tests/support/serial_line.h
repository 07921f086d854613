// The caller's end of a test line: a socket pair or a pseudo-terminal made by
// the test, with bounded waits for what the door sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct test_line {
    int door = -1;    // the end the door is wired to
    int caller = -1;  // the end the test speaks through
    std::string path; // the pseudo-terminal's device name, for a pty line
};

test_line make_socket_line();  // a Unix socket pair
// A TCP connection on the loopback interface; a caller's receive buffer of
// this many bytes (0: the system's, which grows to megabytes).
test_line make_tcp_line(int caller_receive_buffer = 0);
test_line make_pty_line();
void close_line(test_line& line);

// Brings up the model pieces the serial side needs (memory, interrupts, the
// BIOS clock for the waits, DOS for the vectors, the multitasker's
// give-up-time) and wires the line named by the setting.
void start_serial_model(std::string_view setting);
// The setting that wires a test line's door end: "fd:N" or "telnet:N".
std::string fd_setting(const test_line& line, bool telnet = false);

void caller_send(const test_line& line, std::string_view bytes);
// What reaches the caller until `count` bytes have come or nothing more comes
// for `quiet_ms` (the door pumped meanwhile by interrupt points).
std::string caller_receive(const test_line& line, size_t count, int quiet_ms = 200);

// A few exchanges with the host, each followed by an interrupt point.
void pump_line();
