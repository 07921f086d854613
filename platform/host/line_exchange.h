// The host line's byte exchange, the far side of the UART: the caller's
// bytes in (telnet's commands and a tty's error marks taken out, into a ring
// the UART takes them from), the UART's bytes out (as the caller's character
// set and telnet have them sent, handed to the host one refill per call
// within the kernel queue's bound), the carrier and Clear To Send, DTR and
// RTS, and the end's restore of the line's settings. Which descriptors it
// runs on is host_line.h's: what VOSKO_LINE names.
#pragma once

#include <cstdint>

#include "platform/host/line_errors.h"
#include "platform/host/line_stream.h"
#include "platform/host_services.h"
#include "platform/shared/line_fast_path.h"

// The line's two ends as the setting names them.
struct line_ends {
    line_stream input;     // where the caller's bytes come from
    line_stream output;    // where the bytes for the caller go (often the same descriptor)
    bool telnet = false;   // the telnet codec runs both ways
    bool tty = false;      // the input is a tty taken raw: error marks in it, modem lines where it has them
};
// The exchange runs on these ends from now on (line_wired): the kernel's
// queue bounded, DTR and RTS read as found, the room there is used at once,
// telnet's opening offers queued; the wait sources, the flush before every
// wait, the restore at the end, on a crash and at a stop registered.
void wire_line_exchange(const line_ends& ends);

// The exchange's far side, defined where the PC model wires the line to
// the UART (platform/wiring/device_wiring.cpp): told whenever the line is
// wired or forgotten, so that the UART's ports take their inline path only
// while it is wired.
void line_wiring_changed();
// The line's wake-up, on the same side: the UART exchanges with the line
// (poll_host_line) when the model looks, at an interrupt point. The line
// asks for a look at the next point (bytes from the caller, a change of DCD
// or CTS, room for the UART's bytes, a refill due), or once `points` more
// have passed (0: at the next) unless something asks sooner, and during a
// look asks whether the points it armed have run out. These are the model's
// interrupt-point countdown, which the point itself tests inline.
void wake_line_at_next_point();
void wake_line_after_points(int32_t points);
bool line_wake_points_run_out();

// line_wired (host_services.h): a line is wired, the UART answers on the
// port bus.

// Exchanges with the host now: reads what the caller sent (as far as there
// is room), hands the host what waits, refreshes the modem status. What the
// kernel holds for the caller stays bounded (line_queue_bound.h).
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
// The UART asks for the next interrupt point itself when it has more to do
// there. line_output (line_fast_path.h) is the same path inline.
bool line_send_at_once(uint8_t byte);
// The next byte from the caller, with the errors it arrived with
// (line_errors.h). False when none waits.
bool line_receive(uint8_t& byte, uint8_t& errors);
// Whether the line takes another byte now: the line has room within its
// bound and the host is not holding it back. Once the output has failed the
// line takes every byte and drops it. The end of the input drops the carrier
// but keeps the output.
bool line_can_send();
void line_send(uint8_t byte);
// As line_send of each byte while line_can_send: the count taken.
int line_send_bytes(const uint8_t* bytes, int count);
// line_stall_ms (host_services.h): a line that takes no byte for that long
// is held.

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
bool line_port_open();
// DTR and RTS as found on the line when it was wired.
bool line_found_dtr();
bool line_found_rts();

// Puts the line's settings back as found (terminal modes, socket options);
// what still waits is handed over first, for as long as the line goes on
// taking it (once only after a hang-up signal). Stops nothing the board owns.
void restore_host_line();

// Tests: DCD and CTS as the test sets them, whatever the line reports.
void override_line_status(bool carrier, bool clear_to_send);
// Tests: the next byte received carries these errors (line_errors.h).
void mark_next_received(uint8_t errors);

// Puts the line's settings back at once and forgets the ends: no line wired.
void reset_line_exchange();
