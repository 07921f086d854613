// What a viewed member shows: the text filter's byte classes, its limits and
// the line counter's meanings, driven by stored members through unpack_member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "platform/bios/bios_keyboard.h"
#include "tests/encoder/member_encoder.h"
#include "tests/encoder/static_lzw_encoder.h"
#include "tests/support/arc_builder.h"
#include "tests/support/member_views.h"
#include "tests/support/test_door.h"
#include "text/pager.h"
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
    // Set after the door's start, which resets the program's state, and before the member is
    // unpacked.
    lines_left = viewable_lines;
    open_test_archive archive(stored(data));
    // Drops what the start and the opening have shown, so the result holds the output of
    // unpack_member alone.
    door_output();
    unpack_member();
    return door_output();
}

TEST(TextFilter, ByteClasses) {
    // Exactly 200 characters, the longest line shown in full while enough stored bytes are left;
    // the "y" added in the cases is the 201st. In the CR-only case the CRs don't count: 70 a, 70 b
    // and 60 c make 200, and the next c brings the refusal.
    std::string x200(200, 'x');
    // Put after the data under test to keep stored bytes unread when a limit is passed. The same
    // long line or 51st control byte without it is near the member's end and brings no refusal.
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

// The refusals at exactly the last ten stored bytes: the 201st character
// of a line and the 51st control are silent when the member has ten stored
// bytes left to pull after them, and refuse it with eleven, through each copy
// method's runs, the squeezed decoder's bits read ahead and the crunched
// decoder's codes taken straight from the buffer.
TEST(TextFilter, TheRefusalsAtTheLastTenStoredBytes) {
    const std::string x200(200, 'x'), controls(51, '\x01');
    auto tail = [](int left) { return "\n" + std::string(size_t(left - 2), 'a') + "\n"; };
    auto shown_tail = [](int left) { return "\r\n" + std::string(size_t(left - 2), 'a') + "\r\n\r\n"; };
    // Squeezed, a tree of one node (6 stored bytes the decoder's pulls never
    // count) and codes of one bit: 0 for the first symbol, 1 for the second.
    // After the byte whose bit decodes the symbol in question, `after` more
    // coded bytes: left = 6 + after.
    auto squeezed = [](const char* tree, std::string coded, int after, char fill) {
        return hex_bytes(std::string("01 00 ") + tree) + coded + std::string(size_t(after), fill);
    };
    // 200 bits 0 ('x'), then one 1 ('y'); the rest of that byte and the bytes
    // after it are x again.
    auto squeezed_line = [&](int after) {
        return squeezed("87 FF 86 FF", std::string(25, '\0') + "\x01", after, '\0');
    };
    // 51 bits 0 (control 1), then x to the end.
    auto squeezed_controls = [&](int after) {
        return squeezed("FE FF 87 FF", std::string(6, '\0') + "\xF8", after, '\xFF');
    };
    // Crunched (method 5): single-byte codes, two in three stored bytes (an
    // even code's two, then an odd one's one): 200 of x, then y, after whose
    // code `left` stored bytes remain, x to the end (and a lone byte, no code,
    // where the codes do not come out even). With a line feed first, y is an
    // odd code and the next code's two bytes reach into the last ten.
    auto crunched_line = [](bool line_feed_first, int left) {
        auto slot = [](char c) { return single_byte_slot(uint8_t(c), slot_hash::mid_square); };
        auto packed_size = [](size_t codes) { return 3 * (codes / 2) + 2 * (codes % 2); };
        std::vector<uint16_t> codes;
        if (line_feed_first) codes.push_back(slot('\n'));
        codes.insert(codes.end(), 200, slot('x'));
        codes.push_back(slot('y'));
        size_t size = packed_size(codes.size()) + size_t(left);
        while (packed_size(codes.size() + 1) <= size) codes.push_back(slot('x'));
        return pack_static_codes(codes) + std::string(size - packed_size(codes.size()), '\0');
    };
    struct {
        const char* what;
        uint8_t method;
        std::string stored;
        std::string shown;
    } cases[] = {
        {"stored: a 201st character, 10 left", 2, x200 + "y" + tail(10), x200 + "y" + shown_tail(10)},
        {"stored: a 201st character, 11 left", 2, x200 + "y" + tail(11), x200 + refusal + "\r\n"},
        {"stored: a 51st control, 10 left", 2, controls + tail(10), shown_tail(10)},
        {"stored: a 51st control, 11 left", 2, controls + tail(11), refusal + "\r\n"},
        {"packed: a 201st character, 10 left", 3, x200 + "y" + tail(10), x200 + "y" + shown_tail(10)},
        {"packed: a 201st character, 11 left", 3, x200 + "y" + tail(11), x200 + refusal + "\r\n"},
        {"packed: a 51st control, 10 left", 3, controls + tail(10), shown_tail(10)},
        {"packed: a 51st control, 11 left", 3, controls + tail(11), refusal + "\r\n"},
        {"squeezed: a 201st character, 10 left", 4, squeezed_line(4), x200 + "y" + std::string(39, 'x') + "\r\n"},
        {"squeezed: a 201st character, 11 left", 4, squeezed_line(5), x200 + refusal + "\r\n"},
        {"squeezed: a 51st control, 10 left", 4, squeezed_controls(4), std::string(37, 'x') + "\r\n"},
        {"squeezed: a 51st control, 11 left", 4, squeezed_controls(5), refusal + "\r\n"},
        {"crunched: a 201st character, 10 left", 5, crunched_line(false, 10),
         x200 + "y" + std::string(7, 'x') + "\r\n"},
        {"crunched: a 201st character, 11 left", 5, crunched_line(false, 11), x200 + refusal + "\r\n"},
        {"crunched: a 201st character, 12 left, the next code to 10", 5, crunched_line(true, 12),
         "\r\n" + x200 + refusal + "\r\n"},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        EXPECT_EQ(view_stored_bytes(c.method, c.stored).shown, c.shown) << c.what;
    }
}

TEST(TextFilter, ViewedLinesLimitCountsAcrossMembers) {
    start_test_door();
    // A.TXT uses two of the three lines, so B.TXT has one left: "three" is shown, then the
    // message, and "four" never appears.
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
    // Steps over the first member's stored bytes, so that the next header is read from where it
    // begins.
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
    // 11 is Ctrl-K. The key is in the buffer before the first byte is shown, yet the line under
    // way is still finished: "one" appears, "two" does not.
    push_key(11, 0x25);  // pressed while the first line is shown
    unpack_member();
    EXPECT_EQ(door_output(), "one\r\n\r\n");
    EXPECT_EQ(line_counter, 9001);
}

TEST(TextFilter, NegativeLineLimitEndsViewingAtTheFirstLine) {
    // A limit below zero doesn't mean unlimited: the first line is shown, then the message, just
    // as with a single line left.
    EXPECT_EQ(view("one\ntwo\n", -31073), "one\r\n" + enough + "\r\n");
}

// A piece of decoded output: bytes for emit_run, or a value and a count for
// emit_repeat.
struct output_piece {
    std::string bytes;
    int16_t value = 0;
    // Decides which kind the piece is: 0 means bytes, anything above means value repeated.
    int count = 0;
};

std::vector<output_piece> random_output(std::mt19937& random) {
    std::vector<output_piece> pieces;
    for (size_t n = random() % 40; n > 0; --n) {
        output_piece piece;
        if (random() % 4 == 0) {
            // Besides plain text these reach the special cases: tab, line ends, Ctrl-Z (26),
            // control bytes, and 300, which does not fit in a byte and must be treated alike by
            // both ways of emitting.
            static const int16_t values[] = {'a', ' ', '\t', '\n', '\r', 26, 0, 1, 300};
            piece.value = values[random() % std::size(values)];
            // May come out as 0; the piece then counts as bytes, of which it has none, and emits
            // nothing in either way.
            piece.count = int(random() % 260);
        } else {
            for (size_t k = random() % 120; k > 0; --k) {
                // Out of 100 rolls about 70 give a letter, 8 a line feed, 4 a CR, 6 a byte below
                // 32, 2 a run of 60 to 209 L and 10 a byte above 127. The long runs are there to
                // take lines past 200 characters.
                unsigned roll = unsigned(random() % 100);
                if (roll < 70) piece.bytes += char('a' + random() % 26);
                else if (roll < 78) piece.bytes += '\n';
                else if (roll < 82) piece.bytes += '\r';
                else if (roll < 88) piece.bytes += char(random() % 32);
                else if (roll < 90) piece.bytes += std::string(60 + random() % 150, 'L');
                else piece.bytes += char(128 + random() % 128);
            }
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// What both ways must agree on: the text shown, the partial line still held, and the counters and
// flags that decide what later output does.
struct filter_result {
    std::string shown, held;
    int16_t controls, counter, left;
    bool stopped, was_aborted;
};

// The pieces emitted through the run entries (runs) or one value at a time,
// from the same start.
filter_result emit_pieces(const std::vector<output_piece>& pieces, bool runs, int16_t counter, int16_t page,
                          int16_t limit, int32_t remaining) {
    start_test_door("\r\rY\rNS\r\rN\r\r");
    open_test_archive archive(stored(std::string(2000, 'z')));
    start_member_text();
    set_line_counter_for_fixture(counter);
    page_length = page;
    lines_left = limit;
    member_remaining = remaining;
    door_output();
    for (const auto& piece : pieces) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.bytes.data());
        if (runs && piece.count == 0) emit_run(bytes, int(piece.bytes.size()));
        else if (runs) emit_repeat(piece.value, piece.count);
        else if (piece.count == 0) for (uint8_t b : piece.bytes) emit(b);
        else for (int i = 0; i < piece.count; ++i) emit(piece.value);
    }
    return {door_output(), std::string(line_buffer.view()), control_count, line_counter, lines_left, text_stopped,
            aborted};
}

TEST(TextFilter, RunsShowWhatEmitShowsOneValueAtATime) {
    // A fixed seed, and plain remainders instead of the library's distributions, give the same
    // pieces on each run, so a failing round can be repeated by its number.
    std::mt19937 random(2024u);
    const int16_t counters[] = {1, 999, 1500, -30000};
    const int16_t pages[] = {4, 22, 32767};
    // 3 runs out within a few lines. 32767 is out of reach: at most 39 pieces of at most 259 line
    // feeds make 10101.
    const int16_t limits[] = {3, 32767};
    const int32_t remainings[] = {0, 10, 11, 5000};
    for (int round = 0; round < 300; ++round) {
        std::vector<output_piece> pieces = random_output(random);
        int16_t counter = counters[random() % 4], page = pages[random() % 3], limit = limits[random() % 2];
        int32_t remaining = remainings[random() % 4];
        filter_result by_runs = emit_pieces(pieces, true, counter, page, limit, remaining);
        filter_result by_values = emit_pieces(pieces, false, counter, page, limit, remaining);
        // A different transcript ends the test at once; the checks after it don't, so a round with
        // equal text still reports each piece of state that differs.
        ASSERT_EQ(by_runs.shown, by_values.shown) << "round " << round;
        EXPECT_EQ(by_runs.held, by_values.held) << round;
        EXPECT_EQ(by_runs.controls, by_values.controls) << round;
        EXPECT_EQ(by_runs.counter, by_values.counter) << round;
        EXPECT_EQ(by_runs.left, by_values.left) << round;
        EXPECT_EQ(by_runs.stopped, by_values.stopped) << round;
        EXPECT_EQ(by_runs.was_aborted, by_values.was_aborted) << round;
    }
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The member made by Debian's arc from a file of the bytes, viewed; the
// method it chose must be the one the case is about.
member_view view_arc_made(const char* letters, const std::string& name, const std::string& bytes) {
    std::string dir = make_scratch();
    write_file(dir + "/" + name, bytes);
    std::string make = "cd " + dir + " && arc " + letters + "w T.ARC " + name + " >/dev/null";
    // Stays as constructed when arc fails or the archive shows no member; the scratch folder is
    // removed in either case.
    member_view view;
    if (std::system(make.c_str()) == 0) {
        archive_views views = view_every_member(dir + "/T.ARC");
        // The archive was made from one file, so the first member is the one asked for.
        if (!views.members.empty()) view = views.members.front();
    }
    remove_scratch(dir);
    return view;
}

// Once a member's output has stopped (refused as non-text, the viewed-lines
// limit, a Ctrl-Z) nothing that the decoder still holds is shown: not the
// rest of a string, a run, the bits of a byte or the codes already read.
TEST(TextFilter, NothingIsShownAfterTheOutputHasStopped) {
    const std::string same = repeated("same line\r\n", 100);
    const std::string runtime = repeated("Runtime error at \r\n", 100);
    // 300 is well past the 200 characters of a line, so the refusal comes while the decoder is
    // still in the middle of equal x.
    const std::string x_line = std::string(300, 'x') + "\r\n";
    // Node 0 = (node 1, node 2), node 1 = ('x', line feed), node 2 = (90h,
    // node 3), node 3 = (FFh, end of file): x, LF, 90h FFh (a run of 254 more
    // line feeds), end of file.
    const std::string squeezed_run = hex_bytes("04 00 01 00 02 00 87 FF F5 FF 6F FF 03 00 00 FF FF FE D8 0E");
    // With two lines allowed, x and its line feed use the first and the run's first line feed the
    // second. The other 253 of the run's 254 must not be shown.
    const std::string two_lines = "x\r\n\r\n" + enough + "\r\n";
    // In the EXE case control bytes add up over the whole member: 11 zeros after "MZ" and 40 of
    // the later 64 make 51, so the refusal comes before the second block of text. The 100 CRs in
    // the first block are not counted, or it would come sooner.
    struct {
        const char* what;
        const char* arc_letters;  // made by arc with these command letters; else stored as given
        uint8_t method;
        std::string bytes;  // the file given to arc, or the stored bytes
        // Goes into lines_left before the view: 500 where something else stops the output, 2 or
        // 102 where the limit itself does.
        int16_t lines;
        std::string shown;
    } cases[] = {
        {"200 lines of 300 x crunched by arc, refused", "a", 8, repeated(x_line, 200), 500,
         std::string(200, 'x') + refusal + "\r\n"},
        {"an EXE renamed .DAT, crunched by arc, refused", "a", 8,
         "MZ" + std::string(11, '\0') + runtime + std::string(64, '\0') + runtime, 500,
         "MZ" + runtime + refusal + "\r\n"},
        {"squashed by arc, the viewed-lines limit", "aq", 9, repeated("ab\r\n", 5000), 102,
         repeated("ab\r\n", 102) + enough + "\r\n"},
        {"squashed by arc, a Ctrl-Z in the middle", "aq", 9, same + "half\x1A" + same, 500,
         same + "half\r\n"},
        {"packed: a run of line feeds past the viewed-lines limit", nullptr, 3, hex_bytes("78 0A 90 FF"), 2,
         two_lines},
        {"squeezed: the same run", nullptr, 4, squeezed_run, 2, two_lines},
        {"crunched, method 5: a Ctrl-Z in the middle", nullptr, 5, *encode_member(5, same + "half\x1A" + same), 500,
         same + "half\r\n"},
        {"crunched, method 6: the run", nullptr, 6, *encode_member(6, "x\n" + std::string(255, '\n')), 2,
         two_lines},
    };
    bool have_arc = have_program("arc");
    for (const auto& c : cases) {
        if (c.arc_letters && !have_arc) {
            // Fails the test without ending it, so the cases with stored bytes still run where arc
            // is not installed.
            ADD_FAILURE() << c.what << ": needs Debian's arc";
            continue;
        }
        start_viewing_door();
        // Given anew for each case, as the views use it up.
        lines_left = c.lines;
        member_view view = c.arc_letters ? view_arc_made(c.arc_letters, "T.DAT", c.bytes)
                                         : view_stored_bytes(c.method, c.bytes);
        // arc picks the method itself, and with another one the case would pass through a
        // different decoder than the one it is about.
        EXPECT_EQ(view.method, c.method) << c.what;
        EXPECT_EQ(view.shown, c.shown) << c.what;
        // Text that reached the line buffer after the stop would not be in the transcript, but it
        // would show here.
        EXPECT_EQ(view.held, "") << c.what;
    }
}

}  // namespace
