// Stateless text and number helpers: fixed-width and plain decimal text, four
// hexadecimal digits, the digits-only number reader, the parts of a path,
// upper-casing, filling with blanks to a width, and the minute of the day.
// Every input has a defined result; results longer than their maximum are cut.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/counted_string.h"

// value in fixed point with `decimals` decimals (no point for 0), filled with
// blanks on the left to `width`; a longer text takes the room it needs. At
// most 20 characters.
counted_string<20> real_text(double value, int16_t width, int16_t decimals);

// The digits of the text's first 128 characters read as one decimal number;
// every other character is dropped. No digit, or a value above 2147483647,
// gives 0.
int32_t digits_value(std::string_view text);
int16_t digits_int(std::string_view text);    // low 16 bits, signed
uint16_t digits_word(std::string_view text);  // low 16 bits, unsigned

// Plain decimal, minus sign when negative, cut to 8 characters.
counted_string<8> int_text(int16_t value);
counted_string<8> long_text(int32_t value);
counted_string<8> word_text(uint16_t value);

// Four upper-case hexadecimal digits of the value's low 16 bits.
counted_string<4> hex4_text(int32_t value);

// Directory (through the last '\' or ':'), name (to the first '.', at most
// 8) and extension (from that '.', at most 4).
struct path_parts {
    counted_string<67> directory;
    counted_string<8> name;
    counted_string<4> extension;
};
path_parts split_path(std::string_view path);

// The extension of split_path, with its dot, of the path cut to 50.
text50 extension_of(std::string_view path);

// An archive path shortened for a prompt (drive and directories dropped for
// DOS-style paths; other paths as given).
text50 display_name(std::string_view path);

// a to z become A to Z; every other byte stays. The length does not change.
void upcase_chars(uint8_t* chars, int16_t length);
template <int N>
void upcase_ascii(counted_string<N>& text) { upcase_chars(text.chars, text.length); }

// Hour x 60 + minute of the local time of day, 0 to 1439.
int16_t minutes_of_day();
// Milliseconds since the local day's midnight, 0 to 86,399,999, from the same
// reading of the clock as the minute it falls in (a leap second counts as
// the minute's last).
int32_t time_of_day_ms();

// The text cut to 80 and filled with blanks to exactly `width` (at most 80)
// characters; a width of 0 or less gives an empty text.
text80 pad_text(std::string_view text, int16_t width);
