// The character set of the caller's terminal, from the host setting
// VOSKO_CALLER_CHARSET. By default (unset or empty) the door's bytes go to
// the caller as they are; with "utf-8" bytes 128 to 255 go as the UTF-8 of
// their code page 437 glyphs, for callers on UTF-8 terminals, while 0 to 127
// go unchanged (CR, LF, BS and BEL keep their meaning). The local screen and
// the caller's input are not touched.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/shared/line_fast_path.h"

constexpr int caller_char_max = 3;  // the longest form of one byte

// Reads VOSKO_CALLER_CHARSET. A value not known leaves the bytes as they are
// and is a start notice.
void start_caller_charset();
// The same for a value given here.
void start_caller_charset_from(std::string_view value);

// The bytes the caller's terminal gets for byte, into out (room for
// caller_char_max); returns their count, 1 or more.
int caller_bytes(uint8_t byte, uint8_t* out);
// caller_byte_unchanged (line_fast_path.h): the caller's terminal gets the
// byte as it is; its flag, caller_to_utf8, is this module's own.

// Bytes as they are.
void reset_caller_charset();
