// Door output and supervision: the time left, newline's poll of the local
// keyboard, and the one-time carrier message.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/serial_port.h"
#include "platform/bios/bios_keyboard.h"
#include "platform/host/host_line.h"
#include "tests/support/serial_line.h"
#include "tests/support/test_door.h"
#include "tests/support/test_startup.h"

namespace {

TEST(DoorOutput, TimeLeftCountsOnAcrossMidnight) {
    struct {
        const char* what;
        int16_t start, now, limit, left;
    } cases[] = {
        {"23:55 start, 23:59", 1435, 1439, 10, 6},
        {"23:55 start, 00:01", 1435, 1, 10, 4},
        {"23:55 start, 00:05: the time is up", 1435, 5, 10, 0},
        {"the largest limit, one minute past midnight", 1439, 0, 32767, 32766},
        {"a limit of 0 is up at once", 600, 600, 0, 0},
        {"within one day", 600, 700, 90, -10},
    };
    for (const auto& c : cases) {
        start_test_door();
        start_minute = c.start;
        time_limit = c.limit;
        EXPECT_EQ(minutes_left_at(c.now), c.left) << c.what;
    }
}

TEST(DoorOutput, NewlineTakesOneLocalKey) {
    struct key {
        uint8_t character, scan;
    };
    struct {
        const char* what;
        std::string saved;  // the type-ahead buffer before
        std::vector<key> pressed;
        int newlines;
        std::string saved_after;
        int16_t counter_after;
    } cases[] = {
        {"one key per newline, however many wait", "", {{'a', 0x1E}, {'b', 0x30}}, 1, "a", 2},
        {"keys go to the end of the buffer", "xy", {{'a', 0x1E}, {'b', 0x30}}, 2, "xyab", 3},
        {"the abort marker is dropped", "", {{0xE3, 0}, {'a', 0x1E}}, 2, "a", 3},
        {"an extended key leaves its 0, then its scan code", "", {{0, 72}}, 2, std::string("\0H", 2), 3},
        {"Ctrl-K empties the buffer and stops output", "xy", {{'a', 0x1E}, {11, 0x25}}, 2, "", 9000},
        {"a key that finds the buffer full is dropped", std::string(255, 'k'), {{'z', 0x2C}}, 1,
         std::string(255, 'k'), 2},
    };
    for (const auto& c : cases) {
        start_test_door();
        type_ahead = c.saved;
        for (const auto& k : c.pressed) push_key(k.character, k.scan);
        door_output();
        for (int i = 0; i < c.newlines; ++i) newline();
        EXPECT_EQ(type_ahead.view(), c.saved_after) << c.what;
        EXPECT_EQ(line_counter, c.counter_after) << c.what;
        std::string line_ends;
        for (int i = 0; i < c.newlines; ++i) line_ends += "\r\n";
        EXPECT_EQ(door_output(), line_ends) << c.what;
    }
}

// With no port open a line in parts reaches the screen as display of each
// part and newline would show it: each part cut to 255, in order, then the
// line end, counted, with one local key taken.
TEST(DoorOutput, ALineInPartsShowsAsItsDisplaysWould) {
    const std::string long_part(300, 'L');
    const std::string long_shown(255, 'L');
    struct {
        const char* what;
        std::string line;
        std::initializer_list<int16_t> lengths;
        std::string shown;
    } cases[] = {
        {"parts and blanks", "NAME  12\r\n", {4, 1, 1}, "NAME  12\r\n"},
        {"an empty line", "\r\n", {}, "\r\n"},
        {"lengths past the line", "AB\r\n", {1, 5, 5}, "AB\r\n"},
        {"a part cut to 255", long_part + "x" + long_part + "\r\n", {300, 1}, long_shown + "x" + long_shown + "\r\n"},
        {"the last part cut to 255", "x" + long_part + "\r\n", {1}, "x" + long_shown + "\r\n"},
        {"no line end: all of it is text", "ab\r", {1}, "ab\r\r\n"},
        {"controls move the cursor as ever", "a\tb\rc\r\n", {3}, "a\tb\rc\r\n"},
    };
    for (const auto& c : cases) {
        start_test_door();
        line_counter = 5;
        push_key(11, 0x25);  // Ctrl-K: the line's end takes it
        display_line_in_parts(c.line, c.lengths);
        EXPECT_EQ(door_output(), c.shown) << c.what;
        EXPECT_EQ(line_counter, 9000) << c.what;
    }
    start_test_door();
    display_line(long_part);
    display_line_ended("ab\r\n");
    EXPECT_EQ(door_output(), long_shown + "\r\nab\r\n");
    EXPECT_EQ(line_counter, 3);
}

// A port open on a socket pair, so that the carrier can drop.
class DoorWithPort : public ::testing::Test {
protected:
    void SetUp() override {
        line = make_socket_line();
        start_pieces({piece::door, piece::line}, {.line = fd_setting(line)});
        ASSERT_TRUE(line_wired());
        open_port(1);
        ASSERT_EQ(port_number, 1);
        door_output();
    }
    void TearDown() override {
        close_port();
        reset_host_line();
        close_line(line);
    }
    test_line line;
};

TEST_F(DoorWithPort, CarrierLossIsReportedOnceAndNotAfterAnotherAbort) {
    for (bool time_up_first : {true, false}) {
        aborted = false;
        time_limit = time_up_first ? 0 : 10;
        override_line_status(true, true);
        std::string shown;
        if (time_up_first) {
            check_time_limit();
            shown = "\r\nTime limit exceeded!\r\n";
        }
        display("abc");
        override_line_status(false, true);
        display("def");
        display("ghi");
        EXPECT_TRUE(aborted) << time_up_first;
        shown += time_up_first ? "abcdefghi" : "abcdef\r\nCarrier lost!\r\nghi";
        EXPECT_EQ(door_output(), shown) << time_up_first;
    }
}

// With a port open every text of a line is its own display: queued for the
// caller, and followed by its carrier test, so that the carrier message falls
// after the text that found the carrier gone.
TEST_F(DoorWithPort, EachTextOfALineIsItsOwnDisplay) {
    aborted = false;
    override_line_status(true, true);
    display_line_in_parts("NAME 12\r\n", {4, 1});
    EXPECT_EQ(door_output(), "NAME 12\r\n");
    EXPECT_EQ(caller_receive(line, 9), "NAME 12\r\n");
    override_line_status(false, true);
    display_line_in_parts("abcdef\r\n", {3});
    EXPECT_TRUE(aborted);
    EXPECT_EQ(door_output(), "abc\r\nCarrier lost!\r\ndef\r\n");
}

}  // namespace
