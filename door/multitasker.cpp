// Multitasker detection and the give-up-time call.
#include "door/multitasker.h"

#include "platform/machine/interrupts.h"

uint8_t multitasker_kind = 3;

namespace {

constexpr uint8_t kind_desqview = 0;
constexpr uint8_t kind_status_call = 1;
constexpr uint8_t kind_none = 2;
constexpr uint8_t kind_unknown = 3;

}  // namespace

void detect_multitasker() {
    registers r;
    r.ax = 0x1022;
    r.bx = 0;
    software_interrupt(0x15, r);
    multitasker_kind = kind_desqview;
    if (r.bx != 0) return;
    registers s;
    s.ax = 0xE400;
    software_interrupt(0x21, s);
    multitasker_kind = kind_status_call;
    uint8_t al = low_byte(s.ax);
    if (al != 1 && al != 2) multitasker_kind = kind_none;
}

void give_up_time() {
    if (multitasker_kind == kind_unknown) detect_multitasker();
    registers r;
    if (multitasker_kind == kind_desqview) {
        r.ax = 0x1000;
        software_interrupt(0x15, r);
    } else if (multitasker_kind == kind_status_call) {
        r.ax = 0x0001;
        software_interrupt(0xFE, r);
    }
}

void reset_multitasker() { multitasker_kind = kind_unknown; }
