// Copies of short byte runs (a line of text, a decoded string) made inline,
// without the call a memcpy of a length known only at run time costs:
// sixteen bytes at a time, the last block overlapping the one before, so
// that exactly the n bytes are read and written. The two runs must not
// overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
        uint64_t first, last;
        std::memcpy(&first, from, sizeof first);
        std::memcpy(&last, from + n - 8, sizeof last);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + n - 8, &last, sizeof last);
    } else if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, from, sizeof first);
        std::memcpy(&last, from + n - 4, sizeof last);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + n - 4, &last, sizeof last);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
