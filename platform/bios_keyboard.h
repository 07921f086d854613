// The keyboard BIOS (interrupt 16h): a buffer of (character, scan code) pairs
// filled from the host keyboard.
#pragma once

#include <cstdint>

void start_bios_keyboard();

// Puts a keystroke into the buffer; false when the buffer is full.
bool push_key(uint8_t character, uint8_t scan_code);
int keys_buffered();
