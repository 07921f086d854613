// Giving idle time away: on first use the door looks for DESQview (interrupt
// 15h) and then for the status-call multitasker (interrupt 21h, E4h); every
// waiting loop then calls give_up_time once per pass.
#pragma once

#include <cstdint>

// What the door found: 0 DESQview, 1 the status-call multitasker, 2 none,
// 3 not yet looked for.
enum multitasker_found : uint8_t { kind_desqview, kind_status_call, kind_none, kind_unknown };
extern multitasker_found multitasker_kind;

void detect_multitasker();
void give_up_time();

void reset_multitasker();
