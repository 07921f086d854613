// The caller's line on the host: what the UART is wired to, from the setting
// VOSKO_LINE (a device path, fd:N, telnet:N, stdio, or door32:PATH, whose
// drop file names a tty or a socket descriptor). Without it no UART is wired
// and every port reads as no carrier.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host/caller_line_identity.h"
#include "platform/host_services.h"

// Wires the line that VOSKO_LINE names, brings up the 8259 and the UART on
// the port bus, and registers the restore of the line's settings as an end
// step and a crash restore. A line that cannot be opened is not wired.
void start_host_line();
// The same for a setting given here (tests; start_host_line reads VOSKO_LINE).
void start_host_line_from(std::string_view setting);

// The PC model's side of the line, defined where it wires the UART to the
// line (pc_model.cpp): the port bus brought up afresh whenever a line is
// started, wired or not, and told whenever the line is wired or forgotten,
// so that the UART's ports take their inline path only while it is wired.
void start_line_hardware();
void line_wiring_changed();

// line_wired (host_services.h): a line is wired, the UART answers on the
// port bus.

// Exchanges with the host now: reads what the caller sent (as far as there
// is room), hands the host what waits, refreshes the modem status. What the
// kernel holds for the caller stays bounded: a socket's queue to about
// line_socket_bound bytes, a tty's to about 50 ms at its speed (never less
// than line_ahead_limit); a pseudo-terminal, a pipe and other lines are
// bound by their own buffers.
void service_host_line();
// The exchange an interrupt point owes the host: a refill that is ready is
// handed over at once; the whole exchange follows about once a millisecond.
// Tells the UART what it needs to know next (wired false: nothing done).
struct line_poll {
    bool wired;                  // a line is wired
    bool input_waiting;          // bytes from the caller wait for line_receive
    uint32_t status_generation;  // as line_status_generation
};
line_poll poll_host_line();

// Bytes from the caller wait for line_receive.
bool line_input_waiting();
// The exchange is due at the next interrupt point: a refill is ready, or the
// output is blocked (the clock is then looked at on every point).
bool line_wants_point();
// Takes one byte from the UART when the exchange is not due and stays not
// due once the line has it (false: not taken, the exchange comes first).
// Claims the next interrupt point when the UART has more to do there: bytes
// from the caller wait and its receive FIFO has room, or DCD or CTS may
// have changed since `seen_generation`.
bool line_send_at_once(uint8_t byte, bool receive_room, uint32_t seen_generation);
// The next byte from the caller, with the LSR error bits (overrun, parity,
// framing, break) it arrived with. False when none waits.
bool line_receive(uint8_t& byte, uint8_t& errors);
// Whether the line takes another byte now: the line has room within its
// bound and the host is not holding it back. Once the output has failed the
// line takes every byte and drops it. The end of the input drops the carrier
// but keeps the output.
bool line_can_send();
void line_send(uint8_t byte);
// As line_send of each byte while line_can_send: the count taken.
int line_send_bytes(const uint8_t* bytes, int count);
constexpr int line_ahead_limit = 16;  // the 16550's FIFO: the least a tty's queue may hold
constexpr int line_socket_bound = 16 * 1024;  // what a socket's kernel queue may hold for the caller
// line_stall_ms (host_services.h): a line that takes no byte for that long
// is held.

// A number that changes whenever DCD or CTS may have changed, so that the
// UART reads them again only then.
extern uint32_t line_status_changes;  // the module's own, read inline
inline uint32_t line_status_generation() { return line_status_changes; }

// The line's output, shared with the UART for the bytes it sends: while the
// count is above 0 and, less one, below `plain_span` (one unsigned
// comparison: plain_stores_allowed), a byte that the caller's character set
// leaves as it is may be stored at bytes[count++], and the exchange stays
// not due, as line_send_at_once would leave it. The line keeps the span
// current wherever what it rests on changes: it is 0 unless the line is
// wired, its output neither blocked nor broken nor passed through telnet,
// and no byte from the caller waits; else it keeps a refill from coming due
// with the byte. Nothing else is changed from outside.
constexpr int line_output_capacity = line_socket_bound + 64;  // a refill, and telnet answers beside it
struct line_output_buffer {
    int count = 0;        // encoded bytes for the caller, oldest first
    int plain_span = 0;   // the counts 1 to plain_span at which a plain byte may be stored at once
    uint8_t bytes[line_output_capacity] = {};
};
extern line_output_buffer line_output;
inline bool plain_stores_allowed(int count) { return unsigned(count - 1) < unsigned(line_output.plain_span); }

// Data Carrier Detect and Clear To Send as the line reports them.
bool line_carrier();
bool line_clear_to_send();
// DTR and RTS as the UART's MCR drives them (to the tty's modem lines where
// it has them).
void line_set_modem_outputs(bool dtr, bool rts);
// OUT2 as the UART's MCR drives it: up while a port is open. With none
// open the line is still read (what no program takes is dropped, as an
// overrun drops it, and none of it is kept once a port opens), and the far
// side's hang-up is raised as a hang-up signal: nothing else would end the
// visit on it.
void line_set_port_open(bool open);
// DTR and RTS as found on the line when it was wired.
bool line_found_dtr();
bool line_found_rts();

// Puts the line's settings back as found (terminal modes, socket options);
// what still waits is handed over first, for as long as the line goes on
// taking it (once only after a hang-up signal). Stops nothing the board owns.
void restore_host_line();

// Tests: DCD and CTS as the test sets them, whatever the line reports.
void override_line_status(bool carrier, bool clear_to_send);
// Tests: the next byte received carries these LSR error bits.
void mark_next_received(uint8_t errors);
// Tests: descriptors that stand in for standard input and output for "stdio".
void set_stdio_descriptors(int in_fd, int out_fd);

// Puts the line's settings back at once and forgets it: no line wired.
void reset_host_line();
