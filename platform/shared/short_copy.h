// Copies of short byte runs (a line of text, a decoded string) made inline,
// without the call a memcpy of a length known only at run time costs:
// sixteen bytes at a time, the last block overlapping the one before, so
// that exactly the n bytes are read and written. The two runs must not
// overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// n bytes (sizeof(Word) to twice as many) as two words, which overlap.
template <typename Word>
inline void copy_as_two_words(uint8_t* to, const uint8_t* from, size_t n) {
    Word first, last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + n - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + n - sizeof last, &last, sizeof last);
}

inline void copy_short(uint8_t* to, const uint8_t* from, size_t n) {
    if (n >= 16) {
        uint8_t block[16];
        for (size_t at = 0; at + 16 <= n; at += 16) {
            std::memcpy(block, from + at, sizeof block);
            std::memcpy(to + at, block, sizeof block);
        }
        std::memcpy(block, from + n - 16, sizeof block);
        std::memcpy(to + n - 16, block, sizeof block);
    } else if (n >= 8) {
        copy_as_two_words<uint64_t>(to, from, n);
    } else if (n >= 4) {
        copy_as_two_words<uint32_t>(to, from, n);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
