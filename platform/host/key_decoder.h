// Terminal key bytes to PC keystrokes: (character, scan code) pairs as the
// keyboard BIOS gives them. Keys without an ASCII code (arrows, Home, End,
// PgUp, PgDn, Ins, Del, F1 to F12) come as character 0 and their scan code.
#pragma once

#include <cstdint>

struct decoded_key {
    int used = 0;          // bytes taken from the front; 0: a sequence may still be arriving
    bool has_key = false;  // false: the bytes were taken and give no key
    uint8_t character = 0;
    uint8_t scan_code = 0;
};

// How long the rest of an escape sequence may take to arrive before the bytes
// so far count as typed on their own (a lone ESC).
constexpr int escape_wait_ms = 50;

// Decodes the key at the front of bytes[0..count). With input_paused false a
// prefix that may continue gives used 0; with input_paused true (nothing came
// for escape_wait_ms) it is resolved: a lone ESC is the Esc key. A sequence
// that is not understood never takes the bytes after it: a well-formed one is
// taken whole and gives no key, a malformed one gives Esc and leaves the rest.
// Text in UTF-8 becomes its code page 437 byte where there is one.
decoded_key decode_key(const uint8_t* bytes, int count, bool input_paused);

// The keystroke of one byte taken as it is (pipe input): the byte, and the
// scan code of the key that types it on a PC keyboard (0 when none).
decoded_key plain_key(uint8_t byte);
