// Crunched members of methods 5, 6 and 7: LZW with fixed 12-bit codes, each
// code the number of the string-table slot that holds its string, the slot
// found from the predecessor and suffix by a hash and a collision probe.
// Method 5 and 6 hash by mid-square, method 7 multiplicatively; method 5
// emits directly, 6 and 7 through the run-length stage.
#pragma once

#include <cstdint>

// Decodes the current member (the method from current_header).
void uncrunch_static();

// The slot hashes, for p the predecessor code (-1 for a single byte) and s
// the suffix byte.
uint16_t mid_square_hash(int16_t p, uint8_t s);
uint16_t multiplicative_hash(int16_t p, uint8_t s);
