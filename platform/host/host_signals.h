// Host signals. A hang-up, termination or interrupt signal only raises a
// flag, which the door turns into the aborted flag so that the visit ends in
// order. A crash signal, or any other whose default ends the process, runs
// the registered restores (each async-signal-safe) and then takes its default
// action. SIGPIPE is ignored: a broken output shows as a failed write.
// SIGTTOU and SIGTTIN are ignored: a door started in the background never
// stops on its terminal (it draws there only in the foreground).
#pragma once

#include <signal.h>

#include "platform/host_services.h"

// hangup_requested (host_services.h) reports one of the flags.
void start_host_signals();
// How many hang-up, termination or interrupt signals have come (a wait that
// began before one of them must end), and the set of those signals.
unsigned end_signals_seen();
void end_signal_set(sigset_t& set);

// The caller's line hung up where no port is open to see its carrier go:
// the visit ends as on a hang-up signal.
void raise_hangup();

// Registers a restore for the crash path (terminal modes, line settings).
void add_crash_restore(void (*restore)());
// Runs the crash path's restores, the last registered first (a fatal
// signal's handler, and an end that cannot take the normal way out).
void run_crash_restores();

// A suspend signal (SIGTSTP) runs the suspend restore (the console's;
// async-signal-safe) before the process stops, and the resume restore (async-signal-safe too)
// as soon as it goes on, before the main line reads anything again; after a
// stop, continued_from_stop() is true once.
void set_suspend_restore(void (*restore)());
void set_resume_restore(void (*restore)());
// The caller's line has a pair of its own, run after the console's: its tty
// modes go back as found while the door is stopped, and raw again after.
void set_line_stop_restores(void (*suspend)(), void (*resume)());
bool continued_from_stop();

// True once after the terminal window changed its size (SIGWINCH).
bool window_resized();

// Clears the flags and the restores and gives every signal back what it did
// before start_host_signals.
void reset_host_signals();
