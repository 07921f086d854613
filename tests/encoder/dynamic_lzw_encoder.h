// The compressor of methods 8 and 9: LZW with codes numbered in order of
// creation from 257, 9 bits wide at first and growing to 12 (method 8) or 13
// (method 9), packed least significant bit first in groups of as many bytes
// as the width. It never writes CLEAR: a full table is simply kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t clear_code_value = 256;

// The code stream for data at the given maximum width (12 or 13), without
// method 8's width byte; method 8 is given data that pack_runs has packed.
std::string crunch_dynamic(std::string_view data, int max_width);

// Packs a hand-made list of codes as the decoder will read them: the width of
// each code follows the decoder's free entry, a CLEAR (256, not as the first
// code nor right after another CLEAR) starts a new group at 9 bits, every
// group but the last is whole.
std::string pack_dynamic_codes(const std::vector<uint16_t>& codes, int max_width);
