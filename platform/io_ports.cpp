// Interim port space: nothing is wired; every read gives 0 (no carrier).
#include "platform/io_ports.h"

#include "platform/interrupts.h"

uint8_t port_in(uint16_t) {
    interrupt_point();
    return 0;
}

void port_out(uint16_t, uint8_t) { interrupt_point(); }
