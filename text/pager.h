// The More check that pages both the directory listing and a viewed member.
#pragma once

#include <cstdint>

// The line counter value at which the More prompt comes (-L), default 22.
extern int16_t page_length;
// Text lines the caller may still view in this run (-M), default 500.
extern int16_t lines_left;

// True when the current output is to stop: the aborted flag, a line counter
// of 2000 or more, or the answer N at the More prompt (shown when the line
// counter has reached the page length). NS gives non-stop output.
bool check_more();

// The page length and the viewed-lines limit at their defaults.
void reset_pager();
