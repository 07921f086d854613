// Where the local console's keys go: the keyboard the PC model wires the
// console to (defined in platform/wiring/device_wiring.cpp, on the keyboard
// BIOS's buffer). A key is a character and a PC scan code (key_decoder.h);
// keys with no character arrive with 0 and their scan code.
#pragma once

#include <cstdint>

// A keystroke arrives; false when the keyboard has no room for it (a
// terminal's key then waits among the bytes read).
bool key_arrived(uint8_t character, uint8_t scan_code);
// Keystrokes that wait in the keyboard, not yet read by the program (pipe
// mode gives a key only into an empty keyboard).
int keys_unread();
