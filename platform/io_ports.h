// The PC's I/O ports: the 8259 at 20h and 21h and the UART at the base
// address the program opens. Each access is an interrupt point.
#pragma once

#include <cstdint>
#include <vector>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// The first port of the expansion bus. A wired UART answers every base
// address from here up (its registers by the low three address bits), so
// whichever base the program opens reaches it; below lies the system board,
// where only the 8259 answers. Unwired ports read 0: no carrier.
constexpr uint16_t expansion_ports = 0x100;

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
