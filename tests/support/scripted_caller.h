// A caller's line that is no descriptor at all, for runs that must replay
// exactly: the host call table answers for one descriptor number as a Unix
// stream socket would (wired with VOSKO_LINE=fd:N or telnet:N), over the
// scripted clock (tests/support/scripted_clock), which it starts. The caller
// sends what the run gives it, takes what the door sends at the speed of its
// line (or leaves it in its socket's queue for a while) and may hang up.
// Every other descriptor gets the calls beneath.
//
// A step of the run's may act for the caller as the door goes on: it runs at
// every call the line makes on the caller's descriptor (and at every wait).
// A step that waits for a time says when (caller_wakes_at), so that no wait
// of the door sleeps past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int scripted_caller_fd = 1000;
// What the caller's socket holds for it, and the most it may hold for poll
// to say it has room (as a Unix socket with the line's send buffer).
constexpr size_t scripted_caller_queue = 64 * 1024;
constexpr size_t scripted_caller_wake_queue = 12 * 1024;

void start_scripted_caller(int64_t wall_ms, void (*step)() = nullptr);
// The real calls back.
void stop_scripted_caller();

// The caller's bytes, for the door to read next.
void caller_types(std::string_view bytes);
// The caller goes: what it sent can still be read, then the end; the door's
// sends fail.
void caller_hangs_up();
bool caller_has_hung_up();
// The caller stops taking what the door sends (it waits in the socket's
// queue, up to scripted_caller_queue), or takes it again.
void caller_reads(bool reading);
// How fast the caller takes it: bytes per second of the clock (0, the
// start: as soon as it is sent).
void caller_takes_per_second(int64_t bytes);
// Every byte the caller has taken, in order, and how many.
const std::string& caller_took();
// The door's waits last no longer than until this wall time (ms).
void caller_wakes_at(int64_t wall_ms);
