// The keyboard BIOS (interrupt 16h): a buffer of (character, scan code) pairs
// filled from the host keyboard. Function 00h waits for a keystroke and
// removes it (AL character, AH scan code), giving time away while it waits;
// function 01h reports one without removing it: the zero flag set means none,
// clear means AX holds the next keystroke.
#pragma once

#include <cstdint>

constexpr int key_buffer_size = 15;     // keystrokes the buffer holds, as on the PC

// The keyboard's far side, defined where the PC model wires the buffer to the
// host console (platform/wiring/device_wiring.cpp): asked for the keys that
// have arrived before every read and status call, and whether keys arrive
// when it is asked (a terminal's), not only while the door waits. The
// console's keys come in through push_key, by the same wiring.
void look_for_keys();
bool keys_come_when_looked_for();

// Whether a status call could find a keystroke now: the buffer holds one,
// or the far side may have one to give. When not, the call would find none,
// so that a driver polling between its lines may read this instead.
bool keystroke_may_wait();

// Empties the buffer and installs the interrupt 16h service.
void start_bios_keyboard();

// Puts a keystroke into the buffer; false when the buffer is full.
bool push_key(uint8_t character, uint8_t scan_code);
int keys_buffered();
