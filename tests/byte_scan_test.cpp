// The word-at-a-time scan against a byte loop: every length around the
// block sizes, the first low byte anywhere, and bytes just at and above the
// bound (and above 127) after it, where a borrow could mislead the scan.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "system/byte_scan.h"

namespace {

TEST(ByteScan, FirstByteBelowFindsWhatAByteLoopFinds) {
    std::mt19937 random(77u);
    for (uint8_t limit : {uint8_t(1), uint8_t(14), uint8_t(32), uint8_t(128)}) {
        for (int n = 0; n <= 70; ++n) {
            for (int round = 0; round < 40; ++round) {
                std::vector<uint8_t> bytes(size_t(n) + 16, 0);  // spare low bytes past the end
                for (int i = 0; i < n; ++i) {
                    unsigned roll = unsigned(random() % 4);
                    bytes[size_t(i)] = roll == 0   ? uint8_t(limit + random() % 2)
                                       : roll == 1 ? uint8_t(128 + random() % 128)
                                                   : uint8_t(limit + random() % (256 - limit));
                }
                if (n > 0 && random() % 3 != 0) bytes[random() % size_t(n)] = uint8_t(random() % limit);
                int expected = 0;
                while (expected < n && bytes[size_t(expected)] >= limit) ++expected;
                ASSERT_EQ(first_byte_below(bytes.data(), n, limit), expected) << "limit " << int(limit) << " n " << n;
            }
        }
    }
}

}  // namespace
