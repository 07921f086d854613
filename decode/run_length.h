// The run-length stage between four of the decoders and the text filter: the
// repeat marker 0x90 followed by n >= 1 completes a run of n copies of the
// value before it; 0x90 followed by 0 is one literal 0x90.
#pragma once

#include <cstdint>

constexpr int16_t repeat_marker = 0x90;

// Feeds one decoded value in; emits zero or more values.
void unpack_rle(int16_t v);
// A view starts: the mode becomes normal; the previous value carries over.
void start_run_length();

void reset_run_length();
