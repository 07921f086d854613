// The PC's character set, code page 437, as Unicode: the glyph the video
// memory shows for every byte, control codes included.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph shown for byte c (0 shows as a blank).
uint16_t cp437_code_point(uint8_t c);

// Appends the glyph of byte c to out as UTF-8.
void append_cp437_utf8(std::string& out, uint8_t c);

// The byte from 128 to 255 whose glyph is code_point, or -1 when none is.
int16_t cp437_high_byte(uint32_t code_point);
