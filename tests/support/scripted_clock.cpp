// The scripted clock behind the host call table.
#include "tests/support/scripted_clock.h"

#include <time.h>

#include "platform/host_calls.h"

namespace {

int64_t wall_ns = 0;       // the scripted wall clock
int64_t monotonic_ns = 0;  // and the monotonic one, moved with it
void (*step)() = nullptr;  // run at every wait

int64_t scripted_monotonic() { return monotonic_ns; }
int64_t scripted_wall() { return wall_ns; }

int scripted_poll(pollfd* fds, nfds_t count, int timeout_ms, const sigset_t* mask) {
    if (step) step();
    int ready = real_host_calls().poll(fds, count, 0, mask);
    if (ready == 0 && timeout_ms > 0) {
        wall_ns += int64_t(timeout_ms) * 1000000;
        monotonic_ns += int64_t(timeout_ms) * 1000000;
    }
    return ready;
}

}  // namespace

int64_t local_time_today_ms(int hour, int minute, int second) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return int64_t(mktime(&local)) * 1000;
}

void start_scripted_clock(int64_t wall_ms, void (*each_wait)()) {
    wall_ns = wall_ms * 1000000;
    monotonic_ns = real_host_calls().monotonic_ns();
    step = each_wait;
    host_calls calls = real_host_calls();
    calls.monotonic_ns = scripted_monotonic;
    calls.wall_clock_ns = scripted_wall;
    calls.poll = scripted_poll;
    replace_host_calls(calls);
}

int64_t scripted_wall_ms() { return wall_ns / 1000000; }

void stop_scripted_clock() {
    restore_host_calls();
    step = nullptr;
}
