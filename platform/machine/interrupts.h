// The processor's interrupt side: the interrupt flag, the vector table, the
// software interrupts that the model's BIOS, DOS and multitasker answer, and
// the interrupt points at which hardware interrupts are delivered.
//
// No thread runs beside the main line: a hardware interrupt is delivered
// synchronously whenever the main line enables interrupts, does port I/O,
// issues a software interrupt or reads the clock.
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"
#include "platform/machine/registers.h"

extern bool interrupt_flag;  // IF: set means maskable interrupts are taken

inline void disable_interrupts() { interrupt_flag = false; }
inline bool interrupts_enabled() { return interrupt_flag; }

// An interrupt service routine is an ordinary function; the model hands out a
// far pointer for it so that it can be stored in the vector table.
using interrupt_routine = void (*)();
far_pointer routine_address(interrupt_routine routine);
// The routine a far pointer names, or null when it names none of the model's.
interrupt_routine routine_at(far_pointer address);

// The vector table at 0000:0000, four bytes per vector (offset, segment).
far_pointer read_vector(uint8_t number);
void write_vector(uint8_t number, far_pointer address);

// Issues INT number with the register block; an interrupt point.
void software_interrupt(uint8_t number, registers& regs);

// The model's BIOS, DOS and multitasker install what answers each number.
// A number with no service returns the registers unchanged.
using interrupt_service = void (*)(registers& regs);
void install_service(uint8_t number, interrupt_service service);

// The hardware model's claim on interrupt points. Interrupt points come many
// times per byte the door sends, and most find nothing to do: the model
// looks (polls the host line and the 8259, delivers what is pending) only
// when it has claimed the next point, because something changed that it
// must act on, or when a countdown of points it armed runs out, so that it
// looks at the clock now and then. Anything that changes what the model must
// act on claims the next point; the model, at the end of each look, claims
// it again while work remains. A claim sets the countdown aside, so that a
// point tests one number.
// The countdown holds the points that pass before the one that looks, so
// that a point is one decrement and a test of its sign.
extern bool hardware_claimed;           // the model looks at the next interrupt point
extern bool hardware_routine_running;   // the model delivers: nested points deliver nothing
extern int32_t hardware_points_left;    // points that pass before the look; -1 while claimed
extern int32_t hardware_points_banked;  // while claimed: the countdown set aside
[[gnu::cold]] void run_hardware_poll();  // the model's look (rare beside the points)

// Polls the hardware model (host line, 8259) and delivers what is pending,
// when the model has claimed the point or its countdown has run out.
[[gnu::always_inline]] inline void interrupt_point() {
    if (--hardware_points_left < 0) [[unlikely]]
        run_hardware_poll();
}
inline void claim_interrupt_point() {
    if (hardware_claimed) return;
    hardware_claimed = true;
    hardware_points_banked = hardware_points_left;
    hardware_points_left = -1;
}
// The model looks once `points` more interrupt points have passed (0: at the
// next), unless something claims one sooner.
inline void arm_hardware_points(int32_t points) {
    if (hardware_claimed) hardware_points_banked = points - 1;
    else hardware_points_left = points - 1;
}
// The armed countdown has run out (asked during a look).
inline bool hardware_points_run_out() {
    return (hardware_claimed ? hardware_points_banked : hardware_points_left) < 0;
}
// Points pass before the next look: the next interrupt point does not look.
[[gnu::always_inline]] inline bool hardware_look_not_next() { return hardware_points_left > 0; }

// Sets IF; an interrupt point.
[[gnu::always_inline]] inline void enable_interrupts() {
    interrupt_flag = true;
    interrupt_point();
}

// The hardware model sets what a look runs (null for nothing).
using hardware_poll = void (*)();
void set_hardware_poll(hardware_poll poll);

// Interrupts enabled, the vector table filled with the BIOS's default
// handler, the installed services kept.
void reset_interrupts();
