// The PC's I/O ports: the 8259 at 20h and 21h and the UART at the base
// address the program opens. Each access is an interrupt point.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/bus_requests.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/uart_8250.h"

// The first port of the expansion bus. A wired UART answers every base
// address from here up (its registers by the low three address bits), so
// whichever base the program opens reaches it; below lies the system board,
// where only the 8259 answers. Unwired ports read 0: no carrier.
constexpr uint16_t expansion_ports = 0x100;

// A read or write of one port. The UART's registers are answered inline:
// the serial driver makes several accesses for every byte it sends.
inline uint8_t port_in(uint16_t port);
inline void port_out(uint16_t port, uint8_t value);

// Brings up the 8259 and the UART and makes every interrupt point exchange
// with the line and deliver the UART's interrupt: while the interrupt flag
// is set and the 8259 has the request unmasked and not in service, the
// vector's routine runs with the flag cleared. The UART's request reaches the
// IRQ lines whose vectors hold one of the program's routines.
void start_serial_hardware();

// Tests: every port access from now on, in order.
struct port_access {
    bool write;
    uint16_t port;
    uint8_t value;
};
void start_port_trace();
std::vector<port_access> take_port_trace();

// The first port of the inline path to the UART: expansion_ports while the
// line is wired and no test traces the accesses, beyond every port
// otherwise. The bus keeps it current (update_bus_paths) when the line is
// wired or forgotten and when a trace starts or ends.
extern uint32_t uart_ports_from;  // the module's own
void update_bus_paths();

// Every other access: the system board's ports (the 8259), an unwired
// UART, and what tests trace.
[[gnu::cold]] uint8_t other_port_in(uint16_t port);
[[gnu::cold]] void other_port_out(uint16_t port, uint8_t value);

[[gnu::always_inline]] inline uint8_t port_in(uint16_t port) {
    interrupt_point();
    if (port >= uart_ports_from) return uart_read(port);
    return other_port_in(port);
}

// An interrupt is taken after the instruction: a read sees the state of
// this point, a write takes effect before it.
[[gnu::always_inline]] inline void port_out(uint16_t port, uint8_t value) {
    if (port >= uart_ports_from) uart_write(port, value);
    else other_port_out(port, value);
    interrupt_point();
}
