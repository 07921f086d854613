// The processor's interrupt side: the interrupt flag, the vector table, the
// software interrupts that the model's BIOS, DOS and multitasker answer, and
// the interrupt points at which hardware interrupts are delivered.
//
// No thread runs beside the main line: a hardware interrupt is delivered
// synchronously whenever the main line enables interrupts, does port I/O,
// issues a software interrupt or reads the clock.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "platform/registers.h"

void disable_interrupts();
void enable_interrupts();  // an interrupt point
bool interrupts_enabled();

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

// Polls the hardware model (host line, 8259) and delivers what is pending.
void interrupt_point();
// The hardware model sets what an interrupt point runs (null for nothing).
using hardware_poll = void (*)();
void set_hardware_poll(hardware_poll poll);

// Interrupts enabled, the vector table filled with the BIOS's default
// handler, the installed services kept.
void reset_interrupts();
