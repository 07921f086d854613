// The host as a multitasker: the DESQview calls on interrupt 15h. The version
// call (AX=1022h) answers "present"; give-up-time (AX=1000h) blocks until a
// key or line event arrives or a short while passes, so a waiting door uses
// no CPU. Interrupt FEh, the other multitasker's give-time call, is answered
// the same way should it ever be used.
#pragma once

constexpr int give_up_time_ms = 50;  // the longest one give-up-time call waits

void start_multitasker_model();

// Counts of the calls made since the start (tests look at them).
int version_calls_seen();
int give_up_calls_seen();
