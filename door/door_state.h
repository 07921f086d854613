// The door state shared by every part of the door: the aborted flag, the line
// counter, the type-ahead buffer and the time-limit settings. The flag and
// the counter are read everywhere by name and changed only by the functions
// below, each named for what it does.
#pragma once

#include <cstdint>

#include "platform/shared/control_codes.h"
#include "system/counted_string.h"

// Their storage: named only here and in door_state.cpp (the module state
// test checks), so that every change is one of the functions below.
namespace door_state_storage {
extern bool aborted;
extern int16_t line_counter;
}  // namespace door_state_storage

// Set by carrier loss, the time limit, Ctrl-C and the viewed-lines limit;
// never cleared during a run. Read-only here: abort_visit sets it.
inline constexpr const bool& aborted = door_state_storage::aborted;

// Lines ended by newline since the last line input, and with its values the
// output's mode: 1000 and above suppresses text output, 2000 and above means
// stop, 9000 after Ctrl-K, -30000 non-stop. Read-only here: the functions
// below set it.
inline constexpr const int16_t& line_counter = door_state_storage::line_counter;
constexpr int16_t counter_suppress = 1000;
constexpr int16_t counter_stop = 2000;
constexpr int16_t counter_flushed = 9000;
constexpr int16_t counter_non_stop = -30000;

// The visit ends: carrier loss, the time limit, a hang-up, Ctrl-C or the
// viewed-lines limit. Every loop ends at its next test of the flag.
inline void abort_visit() { door_state_storage::aborted = true; }

// Counting starts anew (1): at the start, at every line input, after the
// More prompt, and before a new stretch of output (a listing, a view).
inline void restart_line_count() { door_state_storage::line_counter = 1; }
// One more line shown (newline): one step, which the serial interrupt's
// flush never splits. Wraps at 32767 as a 16-bit count does.
inline void count_line() { door_state_storage::line_counter = int16_t(door_state_storage::line_counter + 1); }
// The answer N at the More prompt: the current output stops (2000).
inline void stop_output() { door_state_storage::line_counter = counter_stop; }
// The answer NS: no More prompt until the count has climbed from -30000
// back to the page length.
inline void go_non_stop() { door_state_storage::line_counter = counter_non_stop; }
// Ctrl-K from either keyboard (flush_door): pending output cancelled, and
// the pager's next test stops the current output (9000).
inline void mark_output_flushed() { door_state_storage::line_counter = counter_flushed; }
// Text output suppressed (1000): what is viewed is decoded, nothing shown
// and no line counted. The program reaches it by counting; a fuzz target or
// a benchmark that decodes without showing starts there.
inline void suppress_text_output() { door_state_storage::line_counter = counter_suppress; }

// For test fixtures only (a view started at a given count, the flag cleared
// between cases); the program and its fuzz targets and benchmarks use the
// functions above, as the module state test checks.
inline void set_line_counter_for_fixture(int16_t value) { door_state_storage::line_counter = value; }
inline void clear_aborted_for_fixture() { door_state_storage::aborted = false; }

// Local keys pressed during output, oldest first.
extern text255 type_ahead;

extern int16_t time_limit;    // minutes the caller may stay (-T), default 10
extern int16_t start_minute;  // minute of the day at door_start
extern int16_t minutes_left;  // result of the latest check_time_limit

// The abort marker: line input's answer when the run is aborted while it waits.
constexpr uint8_t abort_marker = 227;

// Everything back to the values before the program's start.
void reset_door_state();
