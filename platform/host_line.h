// The caller's line on the host: what the UART is wired to, from the setting
// VOSKO_LINE (a device path, fd:N, telnet:N, stdio, or door32:PATH, whose
// drop file names a tty or a socket descriptor). Without it no UART is wired
// and every port reads as no carrier.
#pragma once

#include <cstdint>
#include <string_view>

struct host_identity;

// Wires the line that VOSKO_LINE names, brings up the 8259 and the UART on
// the port bus, and registers the restore of the line's settings as an end
// step and a crash restore. A line that cannot be opened is not wired.
void start_host_line();
// The same for a setting given here (tests; start_host_line reads VOSKO_LINE).
void start_host_line_from(std::string_view setting);

// A line is wired: the UART answers on the port bus.
bool line_wired();
// The object is what the setting names as the caller's line (its socket,
// pipe or tty device), whether or not the line could be wired: the local
// console and standard error keep off it.
bool is_caller_line(const host_identity& id);

// Exchanges with the host now: reads what the caller sent (as far as there
// is room), writes what waits, refreshes the modem status. A tty is handed
// only what keeps its own output queue within about 50 ms at its speed
// (never less than line_ahead_limit), so that XOFF and Ctrl-K act soon on a
// slow modem; sockets and pipes take all there is.
void service_host_line();
// The exchange an interrupt point owes the host: output of a FIFO's worth is
// written at once; the whole exchange follows about once a millisecond.
// False when no line is wired (nothing done).
bool poll_host_line();

// Bytes from the caller wait for line_receive.
bool line_input_waiting();
// The next byte from the caller, with the LSR error bits (overrun, parity,
// framing, break) it arrived with. False when none waits.
bool line_receive(uint8_t& byte, uint8_t& errors);
// Whether the line takes another byte now: fewer than line_ahead_limit wait
// for the host. Once the output has failed the line takes every byte and
// drops it. The end of the input drops the carrier but keeps the output.
bool line_can_send();
void line_send(uint8_t byte);
constexpr int line_ahead_limit = 16;  // the 16550's FIFO: bytes handed on before the host takes them

// A number that changes whenever DCD or CTS may have changed, so that the
// UART reads them again only then.
uint32_t line_status_generation();
// Data Carrier Detect and Clear To Send as the line reports them.
bool line_carrier();
bool line_clear_to_send();
// DTR and RTS as the UART's MCR drives them (to the tty's modem lines where
// it has them).
void line_set_modem_outputs(bool dtr, bool rts);
// DTR and RTS as found on the line when it was wired.
bool line_found_dtr();
bool line_found_rts();

// Puts the line's settings back as found (terminal modes); writes what still
// waits first. Stops nothing the board owns.
void restore_host_line();

// Tests: DCD and CTS as the test sets them, whatever the line reports.
void override_line_status(bool carrier, bool clear_to_send);
// Tests: a tty's output queue reads as this many bytes, and grows by what
// the line writes until the next call (-1: as the tty tells it; a
// pseudo-terminal tells none).
void override_output_queue(int bytes);
// Tests: the next byte received carries these LSR error bits.
void mark_next_received(uint8_t errors);
// Tests: descriptors that stand in for standard input and output for "stdio".
void set_stdio_descriptors(int in_fd, int out_fd);

// Restores the line and forgets it: no line wired.
void reset_host_line();
