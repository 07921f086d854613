// The PC beneath the program: memory, interrupts, BIOS, DOS, the multitasker
// and the host's console and line, brought up together for one run.
#pragma once

void start_pc_model();
