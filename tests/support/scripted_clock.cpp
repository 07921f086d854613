// The scripted clock behind the host call table.
#include "tests/support/scripted_clock.h"

#include <time.h>

#include "platform/host/host_calls.h"

namespace {

// Swaps three entries of the host call table, the two clocks and poll, for versions that work on
// two nanosecond counters; the other calls stay the host's. Code that waits through the table
// moves the counters itself by waiting, while a test can also move them directly. The counters
// hold nothing useful until start_scripted_clock has set them.
int64_t wall_ns = 0;       // the scripted wall clock
int64_t monotonic_ns = 0;  // and the monotonic one, moved with it
void (*step)() = nullptr;  // run at every wait

int64_t scripted_monotonic() { return monotonic_ns; }
int64_t scripted_wall() { return wall_ns; }

int scripted_poll(pollfd* fds, nfds_t count, int timeout_ms, const sigset_t* mask) {
    if (step) step();
    int ready = real_host_calls().poll(fds, count, 0, mask);
    // Only an empty wait with a positive time-out moves time: 250 ms adds 250000000 ns to each
    // counter. Ready descriptors, an error or a time-out of 0 leave both alone.
    if (ready == 0 && timeout_ms > 0) {
        wall_ns += int64_t(timeout_ms) * 1000000;
        monotonic_ns += int64_t(timeout_ms) * 1000000;
    }
    return ready;
}

int64_t local_time_on(tm local, int hour, int minute, int second) {
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Makes mktime work out daylight saving for the requested hour, rather than keep the flag
    // localtime_r set for the present one.
    local.tm_isdst = -1;
    return int64_t(mktime(&local)) * 1000;
}

}  // namespace

int64_t local_time_today_ms(int hour, int minute, int second) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local_time_on(local, hour, minute, second);
}

int64_t local_time_on_fixed_day_ms(int hour, int minute, int second) {
    tm day{};
    day.tm_year = 2024 - 1900;
    day.tm_mon = 0;
    day.tm_mday = 15;
    return local_time_on(day, hour, minute, second);
}

void start_scripted_clock(int64_t wall_ms, void (*each_wait)()) {
    wall_ns = wall_ms * 1000000;
    // Starts from the host's own reading, not from wall_ms, so it does not fall behind readings
    // taken before the start.
    monotonic_ns = real_host_calls().monotonic_ns();
    step = each_wait;
    host_calls calls = real_host_calls();
    calls.monotonic_ns = scripted_monotonic;
    calls.wall_clock_ns = scripted_wall;
    calls.poll = scripted_poll;
    replace_host_calls(calls);
}

int64_t scripted_wall_ms() { return wall_ns / 1000000; }

void move_scripted_clock(int64_t ms) {
    wall_ns += ms * 1000000;
    monotonic_ns += ms * 1000000;
}

void step_scripted_wall_clock(int64_t ms) { wall_ns += ms * 1000000; }

void stop_scripted_clock() {
    restore_host_calls();
    step = nullptr;
}
