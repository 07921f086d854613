// The BIOS time-of-day service (interrupt 1Ah, function 00h): CX:DX holds the
// ticks since midnight, 18.2 per second, from the host's local clock; AL is
// non-zero once after the count has passed midnight.
#pragma once

#include <cstdint>

void start_bios_clock();

// Ticks since local midnight now (the same figure the service returns).
uint32_t ticks_since_midnight();
