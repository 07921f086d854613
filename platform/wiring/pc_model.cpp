// Brings the model up in dependency order: the machine, its BIOS and DOS,
// then the host's back ends (device_wiring.cpp binds each device to its own).
#include "platform/wiring/pc_model.h"

#include "platform/bios/bios_clock.h"
#include "platform/bios/bios_keyboard.h"
#include "platform/bios/bios_video.h"
#include "platform/bios/multitasker_model.h"
#include "platform/dos/dos_model.h"
#include "platform/host/caller_charset.h"
#include "platform/host/host_console.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_line.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_start_notes.h"
#include "platform/host/standard_descriptors.h"
#include "platform/host/sysop_log.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"

namespace {

bool captured = false;      // start with a captured console
std::string captured_keys;  // the keys it is given

}  // namespace

void use_captured_console(std::string_view keys) {
    captured = true;
    captured_keys.assign(keys);
}

void use_host_console() { captured = false; }

void start_pc_model() {
    hold_standard_descriptors();
    reset_program_end();
    reset_host_events();
    reset_host_signals();
    if (!captured) start_host_signals();  // a test or fuzz harness keeps its own handlers
    start_pc_machine();
    reset_start_notes();
    start_caller_charset();
    // The line first: the console and the sysop's log keep off whatever
    // the line is.
    start_host_line();
    start_sysop_log();
    if (captured)
        capture_console(captured_keys);
    else
        start_host_console();
}

void start_pc_machine() {
    reset_memory();
    reset_interrupts();
    start_bios_clock();
    start_bios_video();
    start_bios_keyboard();
    start_dos_model();
    start_multitasker_model();
}
