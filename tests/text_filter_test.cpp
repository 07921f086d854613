// What a viewed member shows: the text filter's byte classes, its limits and
// the line counter's meanings, driven by stored members through unpack_member.
#include <gtest/gtest.h>

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "platform/bios_keyboard.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"
#include "text/text_filter.h"

namespace {

const std::string refusal = "\r\nThis is not a text file!\r\n";
const std::string enough = "\r\nYou've seen enough.  Please download this file if you want to see more.\r\n";

std::string stored(const std::string& data) {
    arc_member m;
    m.data = data;
    return arc_entry(m) + arc_end();
}

// The transcript of one view of a stored member holding data.
std::string view(const std::string& data, int16_t viewable_lines = 500) {
    start_test_door();
    lines_left = viewable_lines;
    open_test_archive archive(stored(data));
    door_output();
    unpack_member();
    return door_output();
}

TEST(TextFilter, ByteClasses) {
    std::string x200(200, 'x');
    std::string padding(20, 'p');
    struct {
        const char* what;
        std::string data;
        std::string shown;
    } cases[] = {
        {"CR LF lines show no CR", "AB\r\nCD\r\n", "AB\r\nCD\r\n\r\n"},
        {"the partial last line is shown when the member runs out", "AB\r\nCD", "AB\r\nCD\r\n"},
        {"Ctrl-Z shows the partial line and nothing after it", "AB\r\nC\x1A" "D\r\nEF\r\n", "AB\r\nC\r\n"},
        {"tab, backspace and bytes above 127 pass unchanged", "a\tb\bc\xE9\xFF\n", "a\tb\bc\xE9\xFF\r\n\r\n"},
        {"a 201-character line is refused with stored bytes left", x200 + "y\n" + padding,
         x200 + refusal + "\r\n"},
        {"a 201-character line near the end is shown", x200 + "y\n", x200 + "y\r\n\r\n"},
        {"CR-only lines are one long line", std::string(70, 'a') + "\r" + std::string(70, 'b') + "\r" +
                                                std::string(70, 'c') + "\r" + padding,
         std::string(70, 'a') + std::string(70, 'b') + std::string(60, 'c') + refusal + "\r\n"},
        {"50 control bytes are dropped", std::string(50, '\0') + "AB\n" + padding, "AB\r\n" + padding + "\r\n"},
        {"the 51st control byte refuses the member", std::string(51, '\x01') + "AB\n" + padding,
         refusal + "\r\n"},
        {"the 51st control byte near the end is silent", std::string(51, '\x01') + "AB\n", "AB\r\n\r\n"},
        {"an empty member shows only the closing newline", "", "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(view(c.data), c.shown) << c.what;
}

TEST(TextFilter, ViewedLinesLimitCountsAcrossMembers) {
    start_test_door();
    lines_left = 3;
    arc_member a, b;
    a.name = "A.TXT";
    a.data = "one\ntwo\n";
    b.name = "B.TXT";
    b.data = "three\nfour\nfive\n";
    open_test_archive archive(arc_entry(a) + arc_entry(b) + arc_end());
    door_output();
    unpack_member();
    EXPECT_EQ(door_output(), "one\r\ntwo\r\n\r\n");
    EXPECT_FALSE(aborted);
    file_position += current_header.stored_size;
    ASSERT_TRUE(next_member_header());
    unpack_member();
    EXPECT_EQ(door_output(), "three\r\n" + enough + "\r\n");
    EXPECT_TRUE(aborted);
}

TEST(TextFilter, CtrlKDuringOutputStopsAtTheNextLineFeed) {
    start_test_door();
    open_test_archive archive(stored("one\ntwo\nthree\n"));
    door_output();
    push_key(11, 0x25);  // pressed while the first line is shown
    unpack_member();
    EXPECT_EQ(door_output(), "one\r\n\r\n");
    EXPECT_EQ(line_counter, 9001);
}

TEST(TextFilter, NegativeLineLimitEndsViewingAtTheFirstLine) {
    EXPECT_EQ(view("one\ntwo\n", -31073), "one\r\n" + enough + "\r\n");
}

}  // namespace
