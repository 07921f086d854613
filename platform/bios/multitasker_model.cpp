// DESQview's version and give-up-time calls, answered by the host's wait.
#include "platform/bios/multitasker_model.h"

#include <algorithm>
#include <cstdint>

#include "platform/bios/multitasker_calls.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_events.h"
#include "platform/host/host_signals.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/uart_8250.h"

namespace {

constexpr uint16_t reported_version = 0x0200;  // what BX holds after the version call
constexpr int64_t ms_per_minute = 60000;
constexpr int64_t past_minute_ms = 5;          // wakes this far into the new minute
int version_calls = 0;                         // calls of AX=1022h
int give_up_calls = 0;                         // calls of AX=1000h and of INT FEh
int64_t minute_origin_ms = 0;                  // the monotonic clock where one of the time limit's minutes began

// Bytes held in the UART's transmit FIFO move only once the line has room:
// what the line holds goes out first, and whether the UART has something to
// do is asked only then, so that the wait does not sleep while the room
// that flush left would let them move (nothing the line polls for would
// wake it: its own output is gone).
void give_up() {
    ++give_up_calls;
    host_wait(idle_wait_ms(), uart_event_waiting);
}

void system_services(registers& r) {
    if (r.ax == desqview_version_call) {
        ++version_calls;
        r.bx = reported_version;
    } else if (r.ax == desqview_give_up_call) {
        give_up();
    }
}

void give_time_service(registers& r) {
    if (r.ax == give_time_call) give_up();
}

}  // namespace

int idle_wait_ms() {
    if (hangup_requested()) return ending_wake_ms;
    int64_t into_minute = (host_monotonic_ms() - minute_origin_ms) % ms_per_minute;
    if (into_minute < 0) into_minute += ms_per_minute;
    return int(std::min<int64_t>(idle_wake_ms, ms_per_minute - into_minute + past_minute_ms));
}

void host_minutes_begin_at(int64_t monotonic_ms) { minute_origin_ms = monotonic_ms; }

void start_multitasker_model() {
    version_calls = 0;
    give_up_calls = 0;
    // Until the door starts its time limit, the minutes are the wall clock's.
    minute_origin_ms = host_monotonic_ms() - (host_wall_clock_ns() / 1000000) % ms_per_minute;
    install_service(system_services_interrupt, system_services);
    install_service(give_time_interrupt, give_time_service);
}

int version_calls_seen() { return version_calls; }
int give_up_calls_seen() { return give_up_calls; }
