// Host signals. A hang-up or termination signal only raises a flag, which the
// door turns into the aborted flag so that the visit ends in order. A crash
// signal runs the registered restores (each async-signal-safe) and then
// takes its default action.
#pragma once

void start_host_signals();
bool hangup_requested();

// Registers a restore for the crash path (terminal modes, line settings).
void add_crash_restore(void (*restore)());

void reset_host_signals();
