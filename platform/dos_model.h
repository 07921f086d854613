// DOS on the host (interrupt 21h): version, open, read, seek, close, find
// first, memory allocate and free over the conventional-memory pool, get and
// set vector, write to the standard output device, and the status call.
#pragma once

#include <cstdint>

void start_dos_model();

// Tests: rebuild the pool as one free block of this many paragraphs.
void set_pool_paragraphs(uint16_t paragraphs);
