// key_pressed and read_key over the keyboard BIOS.
#include <gtest/gtest.h>

#include "console/local_keyboard.h"
#include "platform/bios/bios_keyboard.h"
#include "platform/machine/interrupts.h"
#include "tests/support/console_fixture.h"

namespace {

TEST(LocalKeyboard, ExtendedKeyReadsAsZeroThenScanCode) {
    start_test_console();
    push_key(0, 0x48);
    push_key('x', 0x2D);
    ASSERT_TRUE(key_pressed());
    EXPECT_EQ(read_key(), 0);
    // Only x is still in the buffer: the first read took the whole extended key out and kept its
    // scan code aside, to be returned before x.
    EXPECT_EQ(keys_buffered(), 1);
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key(), 0x48);
    EXPECT_EQ(read_key(), 'x');
    EXPECT_FALSE(key_pressed());
}

TEST(LocalKeyboard, PendingScanCodeCountsWithAnEmptyBuffer) {
    start_test_console();
    push_key(0, 0x3B);
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(keys_buffered(), 0);
    // The buffer alone would say no key here, so key_pressed must also look at the scan code kept
    // aside.
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key(), 0x3B);
    EXPECT_FALSE(key_pressed());
}

TEST(LocalKeyboard, ZeroWithScanZeroIsOneZero) {
    start_test_console();
    push_key(0, 0);
    push_key('a', 0x1E);
    // A scan code of 0 cannot be told from nothing pending, so this key gives one zero and no
    // second byte.
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), 'a');  // nothing was left pending
    EXPECT_FALSE(key_pressed());
}

}  // namespace
