// A clock the test moves, put in the host call table in place of the host's:
// the monotonic clock and the wall clock start at a given wall time and move
// only when a wait would sleep. The poll behind every wait looks at the
// descriptors without waiting; when nothing is ready it moves both clocks on
// by its time-out, so that minutes pass in an instant. A step of the test's
// may run at every wait (a caller who reads a little each time).
#pragma once

#include <cstdint>

// The wall time of today's local clock at hour:minute:second, in ms since the epoch.
int64_t local_time_today_ms(int hour, int minute, int second);

void start_scripted_clock(int64_t wall_ms, void (*each_wait)() = nullptr);
int64_t scripted_wall_ms();
// Both clocks on by ms at once, as if the door had been busy that long.
void move_scripted_clock(int64_t ms);
// The wall clock alone on by ms (back when negative): a step of the clock.
void step_scripted_wall_clock(int64_t ms);
// The wall time of a fixed day's local clock at hour:minute:second (runs
// that must replay the same on any day).
int64_t local_time_on_fixed_day_ms(int hour, int minute, int second);
// The real calls back.
void stop_scripted_clock();
