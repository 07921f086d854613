// The columns a member's line shares between the directory listing and the
// member selection: the name and size widths, and the date and time texts
// of the DOS date and time words.
#pragma once

#include <cstdint>

#include "system/counted_string.h"

constexpr int16_t name_width = 12;
constexpr int16_t size_width = 8;
constexpr int16_t date_width = 10;  // "MM-DD-YY  "
constexpr int16_t time_width = 10;  // "HH:MM:SS  "

// "MM-DD-YY  " and "HH:MM:SS  " of a DOS date and time word.
text20 date_text(uint16_t date);
text20 time_text(uint16_t time);
// The same texts shown by display.
void format_date(uint16_t date);
void format_time(uint16_t time);
