// Brings up the pieces a test asks for, in the program's start-up order.
#include "tests/support/test_startup.h"

#include <array>
#include <cstdlib>
#include <string>

#include "console/local_screen.h"
#include "door/door_state.h"
#include "door/supervision.h"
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
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "platform/wiring/pc_model.h"
#include "viewer/program_driver.h"

namespace {

constexpr const char* line_variable = "VOSKO_LINE";  // where the program finds its line's setting
constexpr int piece_count = int(piece::door) + 1;

using wanted = std::array<bool, piece_count>;  // one flag per piece

bool has(const wanted& w, piece p) { return w[size_t(p)]; }
void add(wanted& w, piece p) { w[size_t(p)] = true; }

// The pieces asked for with every piece they need.
wanted with_needs(std::initializer_list<piece> pieces) {
    wanted w{};
    for (piece p : pieces) add(w, p);
    if (has(w, piece::line)) {
        add(w, piece::bios_clock);
        add(w, piece::dos);
        add(w, piece::multitasker);
    }
    if (has(w, piece::console) || has(w, piece::host_console)) {
        add(w, piece::video);
        add(w, piece::keyboard);
    }
    return w;
}

// What an earlier test may still hold: its line and its console give their
// descriptors and settings back while the events they registered with are
// still known.
void let_go_of_host_side() {
    reset_host_line();
    reset_host_console();
}

// The door's start as the program makes it, after its modules' resets; a
// line asked for is given the way a board gives it, in the environment.
void start_door(const wanted& w, const startup& with) {
    const char* board_line = std::getenv(line_variable);
    const std::string kept = board_line ? board_line : "";
    if (has(w, piece::line)) setenv(line_variable, std::string(with.line).c_str(), 1);
    use_captured_console(with.keys);
    start_pc_model();
    if (has(w, piece::line)) {
        if (board_line)
            setenv(line_variable, kept.c_str(), 1);
        else
            unsetenv(line_variable);
    }
    console_init();
    door_start();
    set_window_bottom(23);
    goto_xy(1, 23);
    restart_line_count();
}

void reset_host_side() {
    reset_program_end();
    reset_host_events();
    reset_host_signals();
    reset_start_notes();
    reset_caller_charset();
}

void start_machine(const wanted& w) {
    reset_memory();
    reset_interrupts();
    if (has(w, piece::bios_clock)) start_bios_clock();
    if (has(w, piece::video)) start_bios_video();
    if (has(w, piece::keyboard)) start_bios_keyboard();
    if (has(w, piece::dos)) start_dos_model();
    if (has(w, piece::multitasker)) start_multitasker_model();
}

}  // namespace

void start_pieces(std::initializer_list<piece> pieces, const startup& with) {
    const wanted w = with_needs(pieces);
    let_go_of_host_side();
    reset_program();
    if (has(w, piece::door)) {
        start_door(w, with);  // the model's own start resets the host side and the machine
        return;
    }
    reset_host_side();
    if (has(w, piece::signals)) start_host_signals();
    start_machine(w);
    // The line before the console: the console keeps off whatever the line is.
    if (has(w, piece::line)) start_host_line_from(with.line);
    if (has(w, piece::console)) capture_console(with.keys);
    if (has(w, piece::host_console)) start_host_console();
}
