// The PC's I/O ports: the 8259 at 20h and 21h and the UART at the base
// address the program opens. Each access is an interrupt point.
#pragma once

#include <cstdint>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
