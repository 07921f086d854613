// The DOS model's memory pool: conventional memory from pool_first_segment
// to pool_end_segment, kept as DOS keeps it, a chain of memory control blocks
// ('M' for a block with another after it, 'Z' for the last), each a paragraph
// of signature, owner (0 when free) and size in paragraphs before its block.
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"
#include "platform/machine/registers.h"

constexpr uint16_t largest_pool_paragraphs = pool_end_segment - pool_first_segment - 1;
constexpr uint16_t program_owner = 0x0FF0;  // the owner that blocks the program takes are marked with

// Function 48h: BX = paragraphs. AX = the new block's segment (first fit);
// on failure carry, AX = insufficient memory and BX = the largest free block.
void dos_allocate(registers& r);
// Function 49h: ES = the block's segment. Carry and invalid block when ES
// names no block of the chain.
void dos_free(registers& r);

// Tests: rebuild the pool as one free block of this many paragraphs (at most
// what conventional memory holds above the program).
void set_pool_paragraphs(uint16_t paragraphs);

// The pool as one free block of the whole of conventional memory.
void reset_dos_memory();
