// Texts made from a seed, for round trips through archivers and the decoders:
// each kind suits one compression method, and every kind is a text the view
// shows whole (lines of at most 200 characters, no control bytes but tab,
// backspace, carriage return and line feed).
#pragma once

#include <cstdint>
#include <string>

enum class text_kind {
    prose,       // words and CR LF lines with runs of blanks and rules: LZW compresses it best
    skewed,      // letters of uneven frequency and no repeated phrases: Huffman does best
    every_byte,  // every line byte (8, 9, 32 to 255, 0x90 included) at random, with long runs: packing does best
};

std::string generated_text(text_kind kind, size_t bytes, uint32_t seed);
