// The few host services the program calls directly, past the PC model: each
// is something a DOS PC does not have or does otherwise, so that no BIOS,
// DOS or port call can stand for it. The host back ends define them (their
// own headers include this one), but for log_dos_refusal and
// host_minutes_begin_at, which the DOS and multitasker models define. The
// program's folders reach nothing of platform/host/: this is their way to
// the host. It includes nothing of the platform, so that any folder of it
// may include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one way out (host_exit.cpp). On a PC the program's end leaves the
// machine as it is; on a host the terminal's modes, the line's settings and
// the port must be put back on every way out (the normal end, exit 99, a
// signal), so the program ends through here and registers its own restore.
[[noreturn]] void end_program(int code);
void at_program_end(void (*step)());

// A hang-up or termination signal has come (host_signals.cpp). A PC has no
// signals; the door ends the visit on one as on a carrier loss.
bool hangup_requested();

// The door waits for a typed answer (host_events.cpp): in pipe mode a key
// enters the keyboard buffer only then, one per answer, so that a script of
// keys is never lost to the type-ahead rules. No PC keyboard needs telling.
void expect_key();
// Sleeps for ms milliseconds while still serving the host's wait sources
// (host_events.cpp): the DOS error pause, which on a PC spins on the tick
// count, gives the host its time.
void host_pause(int ms);

// Every byte shown on the local screen, in order (host_console.cpp): pipe
// mode's transcript on standard output, which the video memory alone cannot
// give (it keeps no scrolled-off line and no bell).
void host_console_copy(const uint8_t* bytes, int count);

// A caller's line is wired (host/line_exchange.cpp): the driver tells a line with no
// port open apart from a local visit, for its notice. A PC's port has no
// such setting.
extern bool line_is_wired;  // the host line's own; read inline on every port access
inline bool line_wired() { return line_is_wired; }
// The host looks at the caller's line now, unless it has within the last
// millisecond (host/line_exchange.cpp): a PC's MSR shows the modem's carrier as it
// is, while the model's UART follows the line at its interrupt points, of
// which a member that decodes to nothing shown makes few.
void look_at_line();
// A line that takes no byte for this long is held, as by XOFF or Clear To
// Send off: the driver's waits give the output up then. A caller's socket or
// pseudo-terminal frees room in steps (up to a refill of the line's kernel
// queue: 16 s at 1 KB/s), so the stretch is longer than a modem's would be.
constexpr int line_stall_ms = 20000;

// What the host's settings had to say at start-up (host_start_notes.cpp),
// which the program shows once its screen is up: a notice about a setting
// that could not be used (written to the sysop's log as it is taken), and
// the time limit a drop file gave.
bool take_start_notice(std::string& text);
bool host_time_limit(int16_t& minutes);

// One line in the sysop's log (sysop_log.cpp): what the sysop must know and
// the local screen cannot tell where no one watches it (a door under inetd
// or systemd). A PC's door has its screen; a host's sysop has a log.
void log_for_sysop(std::string_view text);
// A DOS error report for the sysop's log (dos_errors.cpp): the file, the
// operation and the host's own reason for the last failed request, which
// the DOS error code alone does not tell ("LOCKED.ARC: open: permission
// denied").
void log_dos_refusal(std::string_view file, std::string_view operation);

// Nanoseconds of the wall clock since the epoch, through the host call
// table (host_calls.cpp), for the time of day: tests move it.
int64_t host_wall_clock_ns();
// Milliseconds of the host's monotonic clock, through the same table
// (host_calls.cpp): no step of the wall clock and no change of its time zone
// moves it. The time limit counts real elapsed time on it and the line's
// waits time themselves on it; a PC's tick count is its time of day, which
// only the sysop sets.
int64_t host_monotonic_ms();
// The time limit's minutes begin at this reading of the monotonic clock and
// every 60 s after it (multitasker_model.cpp): give-up-time wakes as each
// begins, so that a door waiting for its caller sees the limit at its minute.
// A PC's multitasker knows nothing of the door's minutes.
void host_minutes_begin_at(int64_t monotonic_ms);

// The Ctrl-B line's free stack and heap (host_memory_use.cpp): a PC program
// reads its stack pointer and heap; on a host they are the stack's limit and
// the allocator's free bytes.
uint64_t host_stack_limit_bytes();
size_t host_heap_free_bytes();
