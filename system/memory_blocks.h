// Memory blocks: the decoders' work areas, taken from the DOS memory pool for
// one view and given back at its end. A refusal is fatal: its message on the
// local screen and exit code 99.
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"

// Allocates (size + 15) / 16 paragraphs, zeroes the first size bytes and sets
// block to segment:0. Returns only on success.
void dos_getmem(far_pointer& block, uint16_t size);

// Frees the block and sets it to nil; a nil block is left alone.
void dos_freemem(far_pointer& block);

// Bytes in the largest block DOS could give now (a multiple of 16).
int32_t dos_maxavail();
