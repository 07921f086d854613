// A terminal device as the caller's line (a serial tty or a pseudo-terminal):
// raw bytes both ways with the board's speed and data format kept, line
// errors marked in the input, and the modem lines where the device has them.
#pragma once

#include <cstdint>

// Saves the tty's modes and makes it raw (no echo, no translation, no flow
// control of its own, errors marked, reads that never wait: VMIN and VTIME
// 0). False when fd is not a tty.
bool take_tty(int fd);
// The modes back as found; async-signal-safe, so the crash path may call it.
void give_back_tty();
// The door's raw modes again, after give_back_tty (a stop and a continue);
// async-signal-safe.
void take_tty_again();

// The modem lines of the tty taken, followed where the device reports them:
// DCD and CTS in, DTR and RTS out (their ioctls go through the host call
// table). Reads them all; false, and none followed, when it reports none.
bool follow_tty_modem_lines();
// Reads DCD and CTS again where the lines are followed: true when either
// changed.
bool tty_modem_status_changed();
// DCD and CTS as last read; present where no modem lines are followed.
bool tty_carrier();
bool tty_clear_to_send();
// DTR and RTS as found when the lines began to be followed; up where none
// are (a line in use has them up).
bool tty_found_dtr();
bool tty_found_rts();
// Drives DTR and RTS where the lines are followed, when they differ from
// what was last driven.
void drive_tty_outputs(bool dtr, bool rts);

// Characters per second at the tty's output speed and data format (start,
// data, parity and stop bits); 0 when unknown (B0, or not a tty).
long tty_characters_per_second(int fd);

// The tty's input with its error marks taken out: data bytes and, per byte,
// its errors (line_errors.h: framing or parity, break). A mark may be split
// across reads. Returns the bytes written to out (never more than came in).
int decode_marked_input(const uint8_t* in, int count, uint8_t* out, uint8_t* errors);

// Forgets the tty and its modem lines without touching it.
void reset_line_device();
