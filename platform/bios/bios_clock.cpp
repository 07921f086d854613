// Ticks since midnight from the host clock.
#include "platform/bios/bios_clock.h"

#include <time.h>

#include "platform/host/host_calls.h"
#include "platform/machine/interrupts.h"

namespace {

uint32_t last_ticks = 0;  // the previous reading, to raise the midnight flag
time_t known_second = -1;      // the second ticks_since_midnight last turned into local time
uint64_t known_second_ms = 0;  // and its milliseconds since local midnight

// 1,573,040 ticks make a day: 65536 ticks per 3600 s is 18.2065 per second.
constexpr uint64_t ticks_per_day = 0x1800B0;

void clock_service(registers& r) {
    if (high_byte(r.ax) != 0x00) return;
    uint32_t now = ticks_since_midnight();
    set_low_byte(r.ax, now < last_ticks ? 1 : 0);
    last_ticks = now;
    r.cx = uint16_t(now >> 16);
    r.dx = uint16_t(now & 0xFFFF);
}

}  // namespace

uint32_t ticks_since_midnight() {
    int64_t now_ns = host_io.wall_clock_ns();
    time_t seconds = time_t(now_ns / 1000000000);
    // The door reads the clock at every line end: local time is worked out
    // once a second.
    if (seconds != known_second) {
        tm local{};
        localtime_r(&seconds, &local);
        known_second_ms = (uint64_t(local.tm_hour) * 3600 + uint64_t(local.tm_min) * 60 + uint64_t(local.tm_sec)) * 1000;
        known_second = seconds;
    }
    uint64_t ms = known_second_ms + uint64_t(now_ns % 1000000000 / 1000000);
    return uint32_t(ms * ticks_per_day / 86400000);
}

void start_bios_clock() {
    known_second = -1;
    last_ticks = ticks_since_midnight();
    install_service(0x1A, clock_service);
}
