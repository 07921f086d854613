// Multitasker detection and the give-up-time call.
#include "door/multitasker.h"

#include "platform/bios/multitasker_calls.h"
#include "platform/machine/interrupts.h"
#include "system/dos_services.h"

// Finds the multitasker and hands it idle time. The result is kept here, so give_up_time probes
// only while the kind is unknown.
multitasker_found multitasker_kind = kind_unknown;

void detect_multitasker() {
    registers r;
    r.ax = desqview_version_call;
    r.bx = 0;
    software_interrupt(system_services_interrupt, r);
    multitasker_kind = kind_desqview;
    // BX went in as 0, so a nonzero value is DESQview's answer; otherwise the second probe
    // decides.
    if (r.bx != 0) return;
    registers s;
    s.ax = status_call;
    dos_intr(s);
    multitasker_kind = kind_status_call;
    uint8_t al = low_byte(s.ax);
    // With any other AL, such as 0, give_up_time does nothing.
    if (al != 1 && al != 2) multitasker_kind = kind_none;
}

void give_up_time() {
    if (multitasker_kind == kind_unknown) detect_multitasker();
    registers r;
    if (multitasker_kind == kind_desqview) {
        r.ax = desqview_give_up_call;
        software_interrupt(system_services_interrupt, r);
    } else if (multitasker_kind == kind_status_call) {
        r.ax = give_time_call;
        software_interrupt(give_time_interrupt, r);
    }
}

void reset_multitasker() { multitasker_kind = kind_unknown; }
