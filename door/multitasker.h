// Giving idle time away: on first use the door looks for DESQview (interrupt
// 15h) and then for the status-call multitasker (interrupt 21h, E4h); every
// waiting loop then calls give_up_time once per pass.
#pragma once

#include <cstdint>

// 0 DESQview, 1 status-call multitasker, 2 none, 3 not yet looked for.
extern uint8_t multitasker_kind;

void detect_multitasker();
void give_up_time();

void reset_multitasker();
