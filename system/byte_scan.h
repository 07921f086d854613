// Scanning bytes many at a time: where the first byte below a bound lies.
// The text filter looks for the end of a run of line characters with it, the
// local screen for the end of a run of glyphs. Sixteen bytes at a time where
// the processor has SSE2, else eight at a time in a 64-bit word.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The index of the first of the n bytes that is below limit (1 to 128), or
// n when there is none.
// Inlined where it is used: its callers scan short texts, where a call
// would cost as much as the scan.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline int first_byte_below(const uint8_t* bytes, int n, uint8_t limit) {
    int i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        // A byte below the limit leaves a difference limit - byte above 0.
        const __m128i limits = _mm_set1_epi8(char(limit));
        const __m128i zero = _mm_setzero_si128();
        auto below_in = [&](int at) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            __m128i at_or_above = _mm_cmpeq_epi8(_mm_subs_epu8(limits, block), zero);
            return unsigned(~_mm_movemask_epi8(at_or_above)) & 0xFFFFu;
        };
        for (; i + 16 <= n; i += 16)
            if (unsigned below = below_in(i)) return i + std::countr_zero(below);
        if (i == n) return n;
        // The last block overlaps bytes already passed.
        unsigned below = below_in(n - 16) & (0xFFFFu << (i - (n - 16)));
        return below ? n - 16 + std::countr_zero(below) : n;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 8) {
            // A byte below the limit borrows and has its top bit clear; a
            // borrow runs only into the bytes after the first such byte,
            // never before it.
            constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
            auto below_in = [&](int at) {
                uint64_t word;
                std::memcpy(&word, bytes + at, sizeof word);
                return (word - ones * limit) & ~word & highs;
            };
            for (; i + 8 <= n; i += 8)
                if (uint64_t below = below_in(i)) return i + std::countr_zero(below) / 8;
            if (i == n) return n;
            // The last word overlaps bytes already passed, which borrow nothing.
            uint64_t below = below_in(n - 8) & (~uint64_t(0) << (8 * (i - (n - 8))));
            return below ? n - 8 + std::countr_zero(below) / 8 : n;
        }
    }
    while (i < n && bytes[i] >= limit) ++i;
    return i;
}
