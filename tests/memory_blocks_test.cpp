// Memory blocks over the DOS pool: sizes in paragraphs, zeroed blocks, the
// largest free block, and the fatal refusals with exit code 99.
#include "system/memory_blocks.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "platform/dos/dos_memory.h"
#include "platform/host/host_exit.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "tests/support/dos_test_support.h"

namespace {

std::jmp_buf ended;
int end_code = -1;

[[noreturn]] void catch_end(int code) {
    end_code = code;
    std::longjmp(ended, 1);
}

class MemoryBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        start_dos_test_model();
        set_end_trap(catch_end);
        end_code = -1;
    }
    void TearDown() override { set_end_trap(nullptr); }
};

// The paragraphs DOS recorded for the block, from its control block.
uint16_t paragraphs_of(far_pointer block) { return peek_word(uint16_t(block.segment - 1), 3); }

TEST_F(MemoryBlocks, SizesRoundUpToParagraphsIn16Bits) {
    struct {
        uint16_t bytes;
        uint16_t paragraphs;
    } cases[] = {{1, 1}, {15, 1}, {16, 1}, {17, 2}, {4096, 256}, {8192, 512}, {16384, 1024}, {24576, 1536}, {65520, 4095}};
    for (const auto& c : cases) {
        far_pointer block;
        dos_getmem(block, c.bytes);
        EXPECT_EQ(block.offset, 0);
        EXPECT_EQ(paragraphs_of(block), c.paragraphs) << c.bytes;
        dos_freemem(block);
        EXPECT_TRUE(is_nil(block));
    }
}

TEST_F(MemoryBlocks, SizeThatRoundsPast16BitsZeroesOnlyItsBlock) {
    set_pool_paragraphs(300);
    far_pointer block;
    dos_getmem(block, 65535);  // (65535 + 15) in 16 bits is 14: no paragraph at all
    EXPECT_EQ(paragraphs_of(block), 0);
    EXPECT_EQ(dos_maxavail(), 299 * 16);  // the chain behind it is whole
    far_pointer next;
    dos_getmem(next, 4096);
    EXPECT_EQ(end_code, -1);
}

TEST_F(MemoryBlocks, NewBlockReadsAsZerosOverItsSize) {
    set_pool_paragraphs(300);
    std::memset(far_ptr(pool_first_segment, 16), 0xAA, 299 * 16);
    far_pointer block;
    dos_getmem(block, 4090);
    const uint8_t* bytes = far_ptr(block);
    int nonzero = 0;
    for (int i = 0; i < 4090; ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0);
    // The rounding slack is left as it was.
    EXPECT_EQ(bytes[4090], 0xAA);
    EXPECT_EQ(bytes[4095], 0xAA);
}

TEST_F(MemoryBlocks, MaxAvailIsTheLargestBlockInBytes) {
    set_pool_paragraphs(2063);
    EXPECT_EQ(dos_maxavail(), 33008);
    set_pool_paragraphs(2062);
    EXPECT_EQ(dos_maxavail(), 32992);

    // The decoders' three blocks, then a hole in the middle of them.
    set_pool_paragraphs(3000);
    far_pointer predecessors, stack, suffixes;
    dos_getmem(predecessors, 16384);
    dos_getmem(stack, 8192);
    dos_getmem(suffixes, 8192);
    EXPECT_EQ(dos_maxavail(), (3000 - 2048 - 3) * 16);
    dos_freemem(predecessors);
    EXPECT_EQ(dos_maxavail(), 1024 * 16);  // the hole, not the sum of both free blocks
    EXPECT_EQ(dos_maxavail() % 16, 0);

    // Freed in another order than taken, the pool is whole again.
    dos_freemem(suffixes);
    dos_freemem(stack);
    EXPECT_EQ(dos_maxavail(), 3000 * 16);
}

TEST_F(MemoryBlocks, BlocksFreedInEitherOrderJoinUp) {
    set_pool_paragraphs(1000);
    for (bool first_back_first : {true, false}) {
        far_pointer a, b;
        dos_getmem(a, 4096);
        dos_getmem(b, 4096);
        EXPECT_NE(a.segment, b.segment);
        dos_freemem(first_back_first ? a : b);
        dos_freemem(first_back_first ? b : a);
        EXPECT_TRUE(is_nil(a) && is_nil(b));
        EXPECT_EQ(dos_maxavail(), 1000 * 16);
    }
}

// Counts interrupt 21h requests and answers none.
int dos_requests = 0;
void counting_dos(registers&) { ++dos_requests; }

TEST_F(MemoryBlocks, FreeingNilCallsNothing) {
    far_pointer block;
    dos_getmem(block, 100);
    dos_freemem(block);
    install_service(0x21, counting_dos);
    dos_requests = 0;
    dos_freemem(block);
    far_pointer never = {};
    dos_freemem(never);
    EXPECT_EQ(dos_requests, 0);
    EXPECT_EQ(end_code, -1);
}

TEST_F(MemoryBlocks, RefusedAllocationEndsTheProgramWith99) {
    set_pool_paragraphs(255);
    far_pointer block = {};
    if (setjmp(ended) == 0) {
        dos_getmem(block, 4096);
        ADD_FAILURE() << "dos_getmem returned";
    }
    EXPECT_EQ(end_code, 99);
    EXPECT_EQ(take_text_output(), "dos_getmem: can't allocate 4096 bytes.\r\n");
    EXPECT_TRUE(is_nil(block));
}

TEST_F(MemoryBlocks, RefusedFreeEndsTheProgramWith99) {
    far_pointer block = {0x1234, 0};
    if (setjmp(ended) == 0) {
        dos_freemem(block);
        ADD_FAILURE() << "dos_freemem returned";
    }
    EXPECT_EQ(end_code, 99);
    EXPECT_EQ(take_text_output(), "dos_freemem: dispose failure\r\n");
}

}  // namespace
