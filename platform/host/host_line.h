// The caller's line on the host, as the setting VOSKO_LINE names it: a
// device path, fd:N, telnet:N, stdio, or door32:PATH, whose drop file names
// a tty or a socket descriptor. What it names is wired to the byte
// exchange (line_exchange.h), the UART's far side; without it no UART is
// wired and every port reads as no carrier.
#pragma once

#include <string_view>

// Wires the line that VOSKO_LINE names, brings up the 8259 and the UART on
// the port bus, and registers the restore of the line's settings as an end
// step and a crash restore. A line that cannot be opened is not wired: the
// sysop is told why, and the visit is local.
void start_host_line();
// The same for a setting given here (tests; start_host_line reads VOSKO_LINE).
void start_host_line_from(std::string_view setting);

// The PC model's side of the line, defined where it wires the UART to the
// line (platform/wiring/device_wiring.cpp): the port bus brought up afresh
// whenever a line is started, wired or not.
void start_line_hardware();

// Tests: descriptors that stand in for standard input and output for "stdio".
void set_stdio_descriptors(int in_fd, int out_fd);

// Puts the line's settings back at once and forgets it: no line wired,
// nothing named.
void reset_host_line();
