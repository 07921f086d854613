// unpack_member: the copy methods, the run-length stage across views, the
// method dispatch's safeguard and the partial last line.
#include <gtest/gtest.h>

#include <random>

#include "archive/member_stream.h"
#include "decode/run_length.h"
#include "decode/unpack.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "tests/encoder/dynamic_lzw_encoder.h"
#include "tests/support/test_door.h"
#include "tests/support/member_views.h"
#include "text/pager.h"
#include "text/text_filter.h"

namespace {

arc_member member(uint8_t method, const std::string& data) {
    arc_member m;
    m.method = method;
    m.data = data;
    return m;
}

TEST(Unpack, ViewsInARowOfStoredAndPackedMembers) {
    struct {
        const char* what;
        std::vector<arc_member> members;
        std::vector<std::string> shown;
        int16_t last_controls = 0;
    } cases[] = {
        {"a stored size of 0 shows only the closing newline", {member(2, "")}, {"\r\n"}},
        {"a method 1 member is stored", {member(1, "old header\r\n")}, {"old header\r\n\r\n"}},
        {"a packed member ending in the marker drops it; the next view starts in normal mode",
         {member(3, "AB\x90"), member(3, "CD")}, {"AB\r\n", "CD\r\n"}},
        {"the previous value carries over into the next view", {member(3, "A"), member(3, "\x90\x05")},
         {"A\r\n", "AAAA\r\n"}},
        {"and over a view that does not run through the stage",
         {member(3, "B"), member(2, "x"), member(3, "\x90\x03")}, {"B\r\n", "x\r\n", "BB\r\n"}},
        {"the previous value starts at 0", {member(3, "\x90\x03")}, {"\r\n"}, 2},
        {"a literal marker does not become the previous value",
         {member(3, std::string("A\x90\x00", 3)), member(3, "\x90\x03")}, {"A\x90\r\n", "AA\r\n"}},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        archive_views views = view_hand_made(c.members);
        ASSERT_EQ(views.members.size(), c.shown.size()) << c.what;
        for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(views.members[i].shown, c.shown[i]) << c.what << " " << i;
        EXPECT_EQ(views.members.back().controls, c.last_controls) << c.what;
    }
}

// The member loop passes on only methods 2 to 9; a header set by hand reaches
// the dispatch's safeguard, which leaves the stream where the member starts.
TEST(Unpack, AMethodNoDecoderTakes) {
    for (int method : {0, 10, 12, 255}) {
        start_viewing_door();
        std::string dir = make_scratch();
        write_file(dir + "/T.ARC", arc_entry(member(2, "text\r\n")) + arc_end());
        open_archive(dir + "/T.ARC");
        ASSERT_TRUE(next_member_header());
        int32_t data_at = file_position;
        door_output();
        current_header.method = uint16_t(method);
        unpack_member();
        EXPECT_EQ(door_output(), "I dont know how to unpack this file.\r\n\r\n") << method;
        EXPECT_EQ(file_position, data_at) << method;
        current_header.method = 2;
        unpack_member();
        EXPECT_EQ(door_output(), "text\r\n\r\n") << method;
        close_archive();
        remove_scratch(dir);
    }
}

// Text after the last line feed is shown when the member simply runs out,
// and not when the filter has stopped the member.
TEST(Unpack, ThePartialLastLine) {
    const std::string refused = "\r\nThis is not a text file!\r\n";
    const std::string enough = "\r\nYou've seen enough.  Please download this file if you want to see more.\r\n";
    struct {
        const char* what;
        std::string data;
        int16_t lines = 32767;
        std::string shown;
        std::string held;
    } cases[] = {
        {"the member runs out", "AB\r\nCD", 32767, "AB\r\nCD\r\n", ""},
        {"a Ctrl-Z shows the line before it and ends the text", "AB\r\nCD\x1A" "EF", 32767, "AB\r\nCD\r\n", ""},
        {"a line longer than 200 characters", std::string(201, 'X') + "\r\nmore than ten bytes", 32767,
         std::string(200, 'X') + refused + "\r\n", ""},
        {"the viewed-lines limit", "AB\r\nCD", 1, "AB\r\n" + enough + "\r\n", ""},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        lines_left = c.lines;
        member_view view = view_stored_bytes(2, c.data);
        EXPECT_EQ(view.shown, c.shown) << c.what;
        EXPECT_EQ(view.held, c.held) << c.what;
    }
}

// After N at the More prompt the codes already read into the group still
// decode, but nothing of them is shown, at a line feed or at the member's end.
TEST(Unpack, NothingMoreIsShownAfterNAtTheMorePrompt) {
    start_viewing_door("N\r");
    set_view_line_counter(1);
    page_length = 3;
    member_view view = view_stored_bytes(9, pack_dynamic_codes({'a', '\n', 'b', '\n', 'c', '\n', 'd'}, 13));
    EXPECT_EQ(view.shown.substr(0, 6), "a\r\nb\r\n");
    EXPECT_NE(view.shown.find("More: (Enter) or (Y)es, (N)o, (NS)non-stop? "), std::string::npos);
    EXPECT_EQ(view.shown.find('c'), std::string::npos) << view.shown;
    EXPECT_EQ(view.held, "");
}

// Random bytes of every class a member can hold: letters, line feeds,
// carriage returns, bytes above 127, now and then a control byte (Ctrl-Z
// among them), lines longer than 200 characters and, when packed, the repeat
// marker with a count after it.
std::string random_member_text(std::mt19937& random, bool packed) {
    std::string data;
    size_t size = random() % 3000;
    while (data.size() < size) {
        auto roll = random() % 1000;
        if (roll < 700) data += char('a' + random() % 26);
        else if (roll < 800) data += '\n';
        else if (roll < 850) data += '\r';
        else if (roll < 860) data += char(random() % 32);
        else if (roll < 862) data += std::string(190 + random() % 30, 'L');
        else if (packed && roll < 880) data += std::string("\x90") + char(random() % 256);
        else data += char(0x91 + random() % 0x6F);
    }
    return data;
}

// The stream, the filter and what was shown when a view of the member whose
// stored bytes start at first has ended.
member_view view_ended_at(int32_t first) {
    member_view view;
    view.remaining_after = member_remaining;
    view.position_after = file_position - first;
    view.shown = door_output();
    view.held = std::string(line_buffer.view());
    view.controls = control_count;
    return view;
}

// The member viewed as unpack_member does, but every stored byte pulled on
// its own and given to emit or the run-length stage on its own.
member_view view_byte_by_byte(const std::string& archive_bytes) {
    open_test_archive archive(archive_bytes);
    int32_t first = file_position;
    door_output();
    start_member_text();
    member_remaining = current_header.stored_size;
    start_run_length();
    for (int16_t b = next_stored_byte(); b != -1; b = next_stored_byte()) {
        if (current_header.method == 2)
            emit(b);
        else
            unpack_rle(b);
    }
    finish_member_text();
    newline();
    return view_ended_at(first);
}

member_view view_by_unpack(const std::string& archive_bytes) {
    open_test_archive archive(archive_bytes);
    int32_t first = file_position;
    door_output();
    unpack_member();
    return view_ended_at(first);
}

// Stored and packed text reach the line in runs taken from the read buffer:
// whatever the bytes, the view shows what emit shows when given them one at a
// time, leaves the stream where the byte-by-byte view leaves it, and leaves
// the run-length stage's previous value for the next view as it does.
TEST(Unpack, CopiedRunsShowWhatByteByByteEmitShows) {
    std::mt19937 random(1990);
    for (int round = 0; round < 400; ++round) {
        bool packed = round % 2 == 1;
        std::string archive = arc_entry(member(packed ? 3 : 2, random_member_text(random, packed))) + arc_end();
        int16_t counter = round % 3 == 0 ? int16_t(1500) : int16_t(-30000);  // 1500: nothing is buffered
        int16_t lines = round % 5 == 0 ? int16_t(4) : int16_t(32767);
        member_view views[2];
        std::string next_shown[2];
        for (int bytewise = 0; bytewise < 2; ++bytewise) {
            start_viewing_door();
            lines_left = lines;
            set_line_counter_for_fixture(counter);
            views[bytewise] = bytewise ? view_byte_by_byte(archive) : view_by_unpack(archive);
            restart_line_count();
            next_shown[bytewise] = view_by_unpack(arc_entry(member(3, hex_bytes("90 05"))) + arc_end()).shown;
        }
        EXPECT_EQ(next_shown[0], next_shown[1]) << "round " << round;
        const member_view& runs = views[0];
        const member_view& bytewise = views[1];
        ASSERT_EQ(runs.shown, bytewise.shown) << "round " << round << " differs at "
                                              << first_difference(runs.shown, bytewise.shown);
        EXPECT_EQ(runs.held, bytewise.held) << round;
        EXPECT_EQ(runs.controls, bytewise.controls) << round;
        EXPECT_EQ(runs.remaining_after, bytewise.remaining_after) << round;
        EXPECT_EQ(runs.position_after, 0) << round;
    }
}

}  // namespace
