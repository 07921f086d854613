// DESQview's version and give-up-time calls, answered by the host's wait.
#include "platform/multitasker_model.h"

#include "platform/host_events.h"
#include "platform/interrupts.h"

namespace {

constexpr uint16_t reported_version = 0x0200;  // what BX holds after the version call
int version_calls = 0;                         // calls of AX=1022h
int give_up_calls = 0;                         // calls of AX=1000h and of INT FEh

void give_up() {
    ++give_up_calls;
    host_wait(give_up_time_ms);
}

void system_services(registers& r) {
    if (r.ax == 0x1022) {
        ++version_calls;
        r.bx = reported_version;
    } else if (r.ax == 0x1000) {
        give_up();
    }
}

void give_time_service(registers& r) {
    if (r.ax == 0x0001) give_up();
}

}  // namespace

void start_multitasker_model() {
    version_calls = 0;
    give_up_calls = 0;
    install_service(0x15, system_services);
    install_service(0xFE, give_time_service);
}

int version_calls_seen() { return version_calls; }
int give_up_calls_seen() { return give_up_calls; }
