// Door output and supervision: every text for the caller goes through
// display (the local screen, and the serial line when a port is open); lines
// end only by newline, which also paces the serial output, counts the line
// and polls the local keyboard. Carrier loss and the time limit end in the
// aborted flag.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "door/supervision.h"

// Shows the text (cut to 255) locally and, with a port open, queues it for the
// caller, then tests the carrier.
void display(std::string_view text);
void display_line(std::string_view text);
void newline();
// display_line of a line handed over with the carriage return and line feed
// that newline shows after it (a line without them is display_line'd
// whole). With no port open the line and its end are written as one; plain
// says that every character of the line is 32 or above (the screen need
// not look for controls).
void display_line_ended(std::string_view line_and_end, bool plain = false);
// The same for a line shown in parts, each its own display: the lengths in
// turn, the last part what is left before the line end, then newline.
void display_line_in_parts(std::string_view line_and_end, std::initializer_list<int16_t> lengths);
void display_char(uint8_t c);
void display_spaces(int16_t n);
void display_line_if(std::string_view text, bool flag);
