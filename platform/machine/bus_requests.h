// What the port bus would deliver. Defined with the bus (io_ports.cpp);
// declared apart for the UART, which the bus holds and which asks once it
// has handed its FIFO to the line outside the interrupt routine.
#pragma once

// A look at the next interrupt point would deliver, or set the 8259's
// request register to the lines as they are now.
bool bus_wants_point();
