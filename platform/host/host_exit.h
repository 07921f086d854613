// The one way out of the program. Every end (normal, fatal, signal) runs the
// registered end steps, last registered first, so that the serial line, the
// terminal and the host line are put back as they were found.
#pragma once

#include "platform/host_services.h"

// at_program_end registers a step to run at the end (a step registered
// twice runs once); end_program runs the end steps, flushes host output and
// ends the process with code (both in host_services.h).

// A failure of the host's own output (the transcript refused) ends the
// program with code: at once, or, when the program is already on its way
// out (the failure came in an end step's flush), with code at that end.
void fail_program(int code);

// Tests and in-process fuzz targets catch the end: when a trap is set,
// end_program runs the end steps and then calls the trap, which must not
// return (it jumps back to the harness).
using end_trap = void (*)(int code);
void set_end_trap(end_trap trap);

// Forgets the registered steps (each run registers its own).
void reset_program_end();
