// The host as a multitasker: the DESQview calls on interrupt 15h. The version
// call (AX=1022h) answers "present"; give-up-time (AX=1000h) blocks until
// something happens: a key, a byte from the caller, room on the line, a
// change of carrier or Clear To Send, a signal, or the time limit's next
// minute (host_minutes_begin_at). With nothing happening it wakes at
// most once a second (a tty's modem lines are looked at then); a byte that
// already waits on the line ends it at once. Interrupt FEh, the other
// multitasker's give-time call, is answered the same way should it ever be
// used.
#pragma once

constexpr int idle_wake_ms = 1000;   // the longest one give-up-time call waits
constexpr int ending_wake_ms = 100;  // the same once a hang-up or termination signal has come

void start_multitasker_model();

// How long a wait for something to happen may last now: to the time limit's
// next minute (the wall clock's until the door has started its limit), at
// most idle_wake_ms (ending_wake_ms after a signal).
int idle_wait_ms();

// Counts of the calls made since the start (tests look at them).
int version_calls_seen();
int give_up_calls_seen();
