// Door output and supervision: the time left, newline's poll of the local
// keyboard, and the one-time carrier message.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/serial_port.h"
#include "platform/bios/bios_keyboard.h"
#include "platform/host/host_line.h"
#include "platform/host/line_exchange.h"
#include "tests/support/scripted_clock.h"
#include "tests/support/serial_line.h"
#include "tests/support/test_door.h"
#include "tests/support/test_startup.h"

namespace {

// The minutes left count whole clock minutes from the start minute, run on
// by real elapsed time: the scripted clock moves the wall clock and the
// monotonic clock together (the door busy, or waiting), or the wall clock
// alone (a step: NTP, a sysop's date).
struct clock_move {
    int64_t both_ms;  // both clocks on by this (back when negative)
    int64_t wall_ms;  // then the wall clock alone
};

int16_t minutes_left_after(int64_t start_wall_ms, int16_t limit, std::initializer_list<clock_move> moves) {
    start_test_door();
    start_scripted_clock(start_wall_ms);
    start_time_limit();
    time_limit = limit;
    for (const clock_move& m : moves) {
        move_scripted_clock(m.both_ms);
        step_scripted_wall_clock(m.wall_ms);
        minutes_left_now();  // each count stands: the next is never fewer
    }
    int16_t left = minutes_left_now();
    stop_scripted_clock();
    return left;
}

TEST(DoorOutput, TimeLeftCountsClockMinutesFromTheStartOnElapsedTime) {
    constexpr int64_t second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour;
    struct {
        const char* what;
        int64_t start;
        int16_t limit;
        std::initializer_list<clock_move> moves;
        int16_t left;
    } cases[] = {
        {"15:39:46 start, 15:39:59.999", local_time_on_fixed_day_ms(15, 39, 46), 1, {{14 * second - 1, 0}}, 1},
        {"15:39:46 start, 15:40:00: the time is up", local_time_on_fixed_day_ms(15, 39, 46), 1, {{14 * second, 0}}, 0},
        {"23:55 start, 23:59", local_time_on_fixed_day_ms(23, 55, 0), 10, {{4 * minute, 0}}, 6},
        {"23:55 start, 00:01", local_time_on_fixed_day_ms(23, 55, 0), 10, {{6 * minute, 0}}, 4},
        {"23:55 start, 00:05: the time is up", local_time_on_fixed_day_ms(23, 55, 0), 10, {{10 * minute, 0}}, 0},
        {"the largest limit, one minute past midnight", local_time_on_fixed_day_ms(23, 59, 0), 32767, {{minute, 0}},
         32766},
        {"a limit of 0 is up at once", local_time_on_fixed_day_ms(10, 0, 0), 0, {}, 0},
        {"within one day", local_time_on_fixed_day_ms(10, 0, 0), 90, {{100 * minute, 0}}, -10},
        {"the clock back 90 s across a minute", local_time_on_fixed_day_ms(11, 59, 30), 10,
         {{20 * second, -90 * second}, {15 * second, 0}}, 9},
        {"the clock on an hour", local_time_on_fixed_day_ms(11, 59, 30), 10, {{20 * second, hour}}, 10},
        {"the clock back an hour", local_time_on_fixed_day_ms(11, 59, 30), 10, {{20 * second, -hour}}, 10},
        {"the clock on three days", local_time_on_fixed_day_ms(11, 59, 30), 10, {{40 * second, 3 * day}}, 9},
        {"the clock back three days", local_time_on_fixed_day_ms(11, 59, 30), 10, {{40 * second, -3 * day}}, 9},
        {"elapsed time read back: the count stays", local_time_on_fixed_day_ms(11, 59, 30), 10,
         {{40 * second, 0}, {-30 * second, 0}}, 9},
        {"a visit of 40 days does not wrap round to time left", local_time_on_fixed_day_ms(10, 0, 0), 14,
         {{40 * day, 0}}, -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(minutes_left_after(c.start, c.limit, c.moves), c.left) << c.what;
}

// Summer time begins (02:00 CET becomes 03:00 CEST) and ends (03:00 CEST
// becomes 02:00 CET) a minute after a start at half past the minute before:
// the local clock jumps an hour, the visit has one minute fewer left.
TEST(DoorOutput, TimeLeftIsNotMovedBySummerTime) {
    const char* was = std::getenv("TZ");
    std::string saved = was ? was : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct {
        const char* what;
        int64_t start;  // ms since the epoch
    } cases[] = {
        {"spring, 01:59:30 CET", 1711846770000},
        {"autumn, 02:59:30 CEST", 1729990770000},
    };
    for (const auto& c : cases) EXPECT_EQ(minutes_left_after(c.start, 10, {{60000, 0}}), 9) << c.what;
    if (was) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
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
        set_line_counter_for_fixture(5);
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
        clear_aborted_for_fixture();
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
    clear_aborted_for_fixture();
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
