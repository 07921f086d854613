// The run-length stage between four of the decoders and the text filter: the
// repeat marker 0x90 followed by n >= 1 completes a run of n copies of the
// value before it; 0x90 followed by 0 is one literal 0x90.
#pragma once

#include <cstdint>

constexpr int16_t repeat_marker = 0x90;

// Feeds one decoded value in; emits zero or more values.
void unpack_rle(int16_t v);
// unpack_rle of each of the n bytes in turn, the literals between markers
// passed on as runs (emit_run: for output already counted against the
// member stream).
void unpack_rle_run(const uint8_t* bytes, int n);
// unpack_rle_run up to and with the byte whose values set the aborted flag
// or stopped the member's output (a run is passed on whole); returns how many
// bytes it took (n when none of them did).
int unpack_rle_run_until_ended(const uint8_t* bytes, int n);
// In normal mode, unpack_rle of the leading bytes that are line characters
// other than the marker, as many as the line has room for, taken whole;
// returns how many it took (0 when the stage has seen a marker). The first
// byte not taken is for unpack_rle.
int16_t unpack_rle_text_run(const uint8_t* bytes, int16_t n);
// A view starts: the mode becomes normal; the previous value carries over.
void start_run_length();

void reset_run_length();
