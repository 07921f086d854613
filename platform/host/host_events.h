// The one wait of the model: every host descriptor that can wake the door
// (the keyboard, the caller's line) is a wait source, and every wait polls
// them all at once. Host output is flushed before each wait.
#pragma once

#include "platform/host_services.h"

// A source says which poll events it wants now (0 for none) and is told
// which arrived.
using wait_interest = short (*)();
using wait_ready = void (*)(short revents);
void add_wait_source(int fd, wait_interest interest, wait_ready ready);
void remove_wait_source(int fd);

// Output that the host buffers is flushed by these hooks: before every wait,
// at the end of the program, and whenever flush_host_output is called.
void add_flush_hook(void (*flush)());
void flush_host_output();

// Flushes, then blocks until a source is ready, a signal arrives or
// timeout_ms pass; runs the ready sources. `moves_now`, when given, is asked
// once the flush is done, before the sources say what they wait for: true
// (what the flush left can move at once) makes the wait look without
// waiting, since what it left waits on nothing the sources would ask for. A
// hang-up or termination signal that came since the last wait began ends
// this one at once, however close to the poll it came. The poll goes
// through the host call table.
void host_wait(int timeout_ms, bool (*moves_now)() = nullptr);
// Called by a source's interest during a wait: that wait lasts at most ms
// (a source that must look again soon without anything to poll for).
void cap_wait(int ms);

// expect_key (host_services.h): the door is waiting for a typed answer, and
// during the next wait a keyboard that delivers one key per answer (pipe
// mode) may deliver one. Whether it has said so:
bool key_expected();

// host_pause (host_services.h) sleeps for ms milliseconds while still
// serving the sources.

// Forgets sources and hooks.
void reset_host_events();
