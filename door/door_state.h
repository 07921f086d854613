// The door state shared by every part of the door: the aborted flag, the line
// counter, the type-ahead buffer and the time-limit settings.
#pragma once

#include <cstdint>

#include "platform/shared/control_codes.h"
#include "system/counted_string.h"

// Set by carrier loss, the time limit, Ctrl-C and the viewed-lines limit;
// never cleared during a run.
extern bool aborted;

// Lines ended by newline since the last line input. 1000 and above suppresses
// text output, 2000 and above means stop, 9000 after Ctrl-K, -30000 non-stop.
extern int16_t line_counter;
constexpr int16_t counter_suppress = 1000;
constexpr int16_t counter_stop = 2000;
constexpr int16_t counter_flushed = 9000;
constexpr int16_t counter_non_stop = -30000;

// Local keys pressed during output, oldest first.
extern text255 type_ahead;

extern int16_t time_limit;    // minutes the caller may stay (-T), default 10
extern int16_t start_minute;  // minute of the day at door_start
extern int16_t minutes_left;  // result of the latest check_time_limit

// The abort marker: line input's answer when the run is aborted while it waits.
constexpr uint8_t abort_marker = 227;

// Everything back to the values before the program's start.
void reset_door_state();
