// The compressor of methods 5, 6 and 7: LZW with fixed 12-bit codes, each new
// string given the slot that the decoder's hash and collision probe give it,
// codes written most significant bits first, two codes in three bytes.
// Methods 6 and 7 are given data that pack_runs has already packed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class slot_hash { mid_square, multiplicative };  // methods 5 and 6; method 7

// The stored bytes for data.
std::string crunch_static(std::string_view data, slot_hash hash);

// A hand-made list of 12-bit codes as the stored bytes: two codes in three
// bytes, an odd last code in two.
std::string pack_static_codes(const std::vector<uint16_t>& codes);

// The slot each single byte gets when the table is first filled.
uint16_t single_byte_slot(uint8_t byte, slot_hash hash);
