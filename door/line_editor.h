// The line editor: every answer the door reads comes through read_line, from
// keys saved during output, the local keyboard and the caller's line, with
// echo to both screens, backspace, Ctrl-B's diagnostic line and Ctrl-C.
#pragma once

#include <cstdint>

#include "system/counted_string.h"

// Reads a line into chars/length (room for at least max characters): sets
// the line counter to 1, empties the target by its length only, accepts
// printable characters while the length is below max (max 0: one key ends the
// line), ends on Enter, sets the aborted flag on Ctrl-C. When the run is
// aborted while it waits (or already was) the answer is the abort marker.
void read_line_into(uint8_t* chars, int16_t& length, int16_t max);

template <int N>
void read_line(counted_string<N>& target, int16_t max) {
    read_line_into(target.chars, target.length, max < N ? max : int16_t(N));
}

// The Ctrl-B line: free stack below the editor / free heap bytes.
text80 diagnostic_text();

// The start of the stack, taken at the program's start, from which the
// Ctrl-B line measures the stack in use.
void note_stack_top(const void* top);
