// The PC beneath the program: memory, interrupts, BIOS, DOS, the multitasker
// and the host's console and line, brought up together for one run.
#pragma once

void start_pc_model();

// The machine alone, every piece afresh: memory, interrupts, the BIOS clock,
// video and keyboard, DOS and the multitasker; no host console, line or
// signals (tests, benchmarks and fuzz targets bring their own console).
void start_pc_machine();
