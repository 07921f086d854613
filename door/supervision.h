// The door's supervision of the visit: carrier loss, the time limit and the
// host's hang-up and termination signals end it in the aborted flag. Defined
// with door output (door_output.cpp), whose texts it shows; declared apart so
// that the serial driver's waits, which door output calls, can call it too.
#pragma once

#include <cstdint>

// check_visit_ended, for the waits outside the door's own, is declared with
// the system services that make them.
#include "system/visit_watch.h"

void check_carrier();       // on carrier loss: aborted flag, "Carrier lost!" once
void check_time_limit();    // minutes_left; at 0 or below: the message, aborted flag
// The minutes left now: time_limit less the whole minutes since
// start_minute, which count on past midnight and run on real elapsed time
// (the start's second of the minute and the monotonic clock since), never
// fewer than the last count; no step of the wall clock moves them. Held
// within -32768 to 32767.
int16_t minutes_left_now();
void display_time_left();   // check_time_limit, then "(" minutes " left) "
void door_start();          // rings and type-ahead emptied, start_time_limit
// start_minute from the local time of day now, and the count of minutes
// started from it afresh.
void start_time_limit();

// A hang-up or termination signal from the host ends the visit like a carrier
// loss; display and check_time_limit look for it.
void check_hangup();
