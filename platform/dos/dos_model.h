// DOS on the host (interrupt 21h): version, open, read, seek, close, find
// first, memory allocate and free over the conventional-memory pool, get and
// set vector, write to the standard output device, and the status call.
#pragma once

#include <cstdint>

// Installs the interrupt 21h service and starts every part of it afresh: no
// file open, the pool one free block, the transfer area at its start-up place.
void start_dos_model();

// Tests: where function 40h sends the bytes written to handle 1 (null: the
// host's standard output device, host_stdout_device). The device answers 0,
// or the host's errno when it refused the bytes.
using stdout_device = int (*)(const uint8_t* bytes, int count);
void set_stdout_device(stdout_device device);
