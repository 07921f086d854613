// The PC beneath the program: memory, interrupts, BIOS, DOS, the multitasker
// and the host's console and line, brought up together for one run.
#pragma once

#include <string>
#include <string_view>

void start_pc_model();

// Tests and fuzz targets: the next starts keep the console captured, with
// these keys, instead of taking the host's terminal or pipes.
void use_captured_console(std::string_view keys);
void use_host_console();

// The machine alone, every piece afresh: memory, interrupts, the BIOS clock,
// video and keyboard, DOS and the multitasker; no host console, line or
// signals (tests, benchmarks and fuzz targets bring their own console).
void start_pc_machine();
