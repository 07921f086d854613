// The keyboard BIOS's own status and read functions and its key ring.
#include <gtest/gtest.h>

#include "console/local_keyboard.h"
#include "platform/bios/bios_keyboard.h"
#include "platform/machine/interrupts.h"
#include "tests/support/console_fixture.h"

namespace {

TEST(KeyboardBios, StatusLeavesTheKeyAndReadRemovesIt) {
    start_test_console();
    registers status;
    status.ax = 0x0100;
    software_interrupt(0x16, status);
    EXPECT_NE(status.flags & zero_flag, 0) << "no key: zero flag set";

    push_key('q', 0x10);
    status = {};
    status.ax = 0x0100;
    status.flags = zero_flag;
    software_interrupt(0x16, status);
    EXPECT_EQ(status.flags & zero_flag, 0);
    EXPECT_EQ(status.ax, 0x1071);
    EXPECT_EQ(keys_buffered(), 1);

    registers read;
    read.ax = 0x0000;
    software_interrupt(0x16, read);
    EXPECT_EQ(read.ax, 0x1071);
    EXPECT_EQ(keys_buffered(), 0);
}

TEST(KeyboardBios, BufferKeepsOrderAndRefusesWhenFull) {
    start_test_console();
    for (int round = 0; round < 2; ++round) {  // the second round wraps the ring
        for (int i = 0; i < key_buffer_size; ++i) EXPECT_TRUE(push_key(uint8_t('a' + i), 0));
        EXPECT_FALSE(push_key('!', 0));
        for (int i = 0; i < key_buffer_size; ++i) EXPECT_EQ(read_key(), 'a' + i);
        EXPECT_FALSE(key_pressed());
        push_key('z', 0);  // leaves the ring's start off slot 0 for the next round
        EXPECT_EQ(read_key(), 'z');
    }
}

TEST(KeyboardBios, ReadWaitsForTheNextScriptedKey) {
    start_test_console("k");
    EXPECT_EQ(read_key(), 'k');  // function 00h waits, as a typist answers
}

}  // namespace
