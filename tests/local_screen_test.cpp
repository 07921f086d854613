// The local screen against the video memory: cursor movement, wrapping,
// scrolling inside the window, tabs, backspace, the bell and glyphs.
#include <gtest/gtest.h>

#include <algorithm>

#include <csetjmp>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/local_screen.h"
#include "system/text_output.h"
#include "platform/bios/bios_video.h"
#include "platform/host/host_console.h"
#include "platform/host/host_exit.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "tests/support/console_fixture.h"

namespace {

constexpr uint8_t program_window = 23;

// The order matters: console_init consults OVCRT and sets the window to all the rows it finds, so
// the variable goes first and the 23-row window is set last.
void start_screen() {
    unsetenv("OVCRT");
    start_test_console();
    console_init();
    set_window_bottom(program_window);
}

struct cursor_case {
    const char* name;
    int column, row;  // where the cursor starts
    std::string text;
    int end_column, end_row;
};

// Tab stops are the multiples of 8, so column 7 goes to 8, column 8 to 16 and column 79 to 80. The
// 80th character wraps at once rather than waiting for the next one.
TEST(LocalScreen, CursorAfterWrite) {
    const std::string line(80, 'x');
    const cursor_case cases[] = {
        {"tab from 1", 1, 5, "\t", 8, 5},
        {"tab from 7", 7, 5, "\t", 8, 5},
        {"tab from 8", 8, 5, "\t", 16, 5},
        {"tab from 15", 15, 5, "\t", 16, 5},
        {"tab from 79", 79, 5, "\t", 80, 5},
        {"tab in 80 stays on the screen", 80, 5, "\t", 80, 5},
        {"backspace in column 1", 1, 5, "\b", 1, 5},
        {"backspace", 5, 5, "\b", 4, 5},
        {"carriage return", 40, 5, "\r", 1, 5},
        {"line feed keeps the column", 40, 5, "\n", 40, 6},
        {"line feed on the bottom row", 40, 23, "\n", 40, 23},
        {"80th character wraps", 1, 5, line, 1, 6},
        {"80th character on the bottom row", 1, 23, line, 1, 23},
        {"control codes advance like letters", 1, 5, std::string("\x01\x02\x1b\x00\x7f", 5), 6, 5},
        {"bell does not move", 10, 5, "\a", 10, 5},
        {"cursor below the window comes back", 1, 25, "x", 2, 23},
        {"column past 80 comes back", 90, 5, "x", 1, 6},
    };
    for (const cursor_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_screen();
        // Positions outside the window are accepted here and pulled back only when text is
        // written: column 90 becomes 80, the x goes there, and the wrap leaves the cursor in
        // column 1 of row 6.
        goto_xy(uint8_t(c.column), uint8_t(c.row));
        write_text(c.text);
        EXPECT_EQ(video_cursor_column(), c.end_column);
        EXPECT_EQ(video_cursor_row(), c.end_row);
        EXPECT_EQ(where_x(), c.end_column);
    }
}

// The 80th x already moves the cursor to row 6, so the line end moves it on to row 7 and row 6
// stays blank.
TEST(LocalScreen, FullLineThenLineEndLeavesOneEmptyRow) {
    start_screen();
    goto_xy(1, 5);
    write_text_line(std::string(80, 'x'));
    EXPECT_EQ(video_row(5), std::string(80, 'x'));
    EXPECT_EQ(video_row(6), std::string(80, ' '));
    EXPECT_EQ(video_cursor_row(), 7);
    EXPECT_EQ(video_cursor_column(), 1);
}

TEST(LocalScreen, ScrollMovesOnlyTheWindow) {
    start_screen();
    // Rows 24 and 25 can be written only while the window covers the whole screen; it is narrowed
    // again before the scroll under test.
    full_window();
    for (int row = 1; row <= 25; ++row) {
        goto_xy(1, uint8_t(row));
        write_text(std::string(3, char('A' + row)));
    }
    set_window_bottom(program_window);
    goto_xy(7, 23);
    write_text("\n");
    // Each row now shows the letter of the row below it: row 1 had BBB and shows CCC, row 22 shows
    // the XXX of row 23.
    for (int row = 1; row <= 22; ++row) EXPECT_EQ(video_row(row).substr(0, 4), std::string(3, char('A' + row + 1)) + " ");
    EXPECT_EQ(video_row(23), std::string(80, ' '));
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(video_attribute(23, column), 7);
    EXPECT_EQ(video_row(24).substr(0, 3), std::string(3, char('A' + 24)));
    EXPECT_EQ(video_row(25).substr(0, 3), std::string(3, char('A' + 25)));
    EXPECT_EQ(video_cursor_row(), 23);
    EXPECT_EQ(video_cursor_column(), 7);
}

TEST(LocalScreen, ControlCodesAndHighBytesAreGlyphs) {
    start_screen();
    std::string glyphs;
    // Leaves out bell, backspace, tab, line feed and carriage return, which act instead of
    // showing. The other 251 bytes fill rows 1 to 3 and 11 columns of row 4, so nothing scrolls.
    for (int c = 0; c < 256; ++c)
        if (c != 7 && c != 8 && c != 9 && c != 10 && c != 13) glyphs += char(c);
    goto_xy(1, 1);
    write_text(glyphs);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        int row = 1 + int(i) / 80, column = 1 + int(i) % 80;
        EXPECT_EQ(video_char(row, column), uint8_t(glyphs[i])) << "byte " << i;
        EXPECT_EQ(video_attribute(row, column), 7);
    }
}

TEST(LocalScreen, MovesWriteNothing) {
    start_screen();
    goto_xy(1, 5);
    write_text(std::string(20, 'z'));
    goto_xy(3, 5);
    // From column 3 the tab goes to 8, the backspaces to 7 and 6, and the return to 1; the z's
    // passed over must survive.
    write_text("\t\b\b\r");
    EXPECT_EQ(video_row(5), std::string(20, 'z') + std::string(60, ' '));
    EXPECT_EQ(video_cursor_column(), 1);
}

TEST(LocalScreen, TabInColumn80ThenText) {
    start_screen();
    goto_xy(80, 5);
    // The tab stays in column 80 without wrapping, so A fills that cell and its own wrap puts B at
    // the start of row 6.
    write_text("\tAB");
    EXPECT_EQ(video_char(5, 80), 'A');
    EXPECT_EQ(video_char(6, 1), 'B');
    EXPECT_EQ(video_cursor_column(), 2);
    EXPECT_EQ(video_cursor_row(), 6);
}

TEST(LocalScreen, NothingWrittenBelowTheWindow) {
    start_screen();
    // The first q brings the cursor back to row 23. The wraps and line feeds after it scroll
    // inside the window, so rows 24 and 25 stay blank.
    goto_xy(1, 25);
    write_text(std::string(200, 'q') + "\n\n\n");
    EXPECT_EQ(video_row(24), std::string(80, ' '));
    EXPECT_EQ(video_row(25), std::string(80, ' '));
    EXPECT_EQ(video_cursor_row(), 23);
}

TEST(LocalScreen, OutputContinuesAfterGotoXy) {
    start_screen();
    goto_xy(1, 2);
    write_text("abc");
    goto_xy(10, 3);
    write_text("d");
    EXPECT_EQ(video_row(2).substr(0, 4), "abc ");
    EXPECT_EQ(video_char(3, 10), 'd');
    EXPECT_EQ(video_cursor_column(), 11);
}

TEST(LocalScreen, BellReachesTheDeviceOnceAndShowsNothing) {
    start_screen();
    goto_xy(1, 4);
    write_text("A\aB");
    EXPECT_EQ(video_row(4).substr(0, 3), "AB ");
    EXPECT_EQ(video_cursor_column(), 3);
    EXPECT_EQ(take_captured_output(), "A\aB");
}

// The screen as the BIOS calls leave it, cell by cell: what the video memory
// must show to every reader, however the model keeps it in between.
struct screen_reference {
    // Indexed from 0 by row and column, then character and attribute; the cursor below counts from
    // 1, hence the subtractions in write.
    uint8_t cells[video_max_rows][video_columns][2];
    int row = 1, column = 1;
    int bottom = 25;

    screen_reference() {
        for (auto& r : cells)
            for (auto& c : r) c[0] = ' ', c[1] = 7;
    }
    // Corners count from 0 and are inclusive. The far corner is cut to the screen, while a near
    // corner beyond it makes the call do nothing. Zero lines, or more than the height, blanks the
    // whole rectangle.
    void scroll(int top, int left, int last, int right, int lines, uint8_t attribute) {
        last = std::min(last, video_max_rows - 1);
        right = std::min(right, video_columns - 1);
        if (top > last || left > right) return;
        int height = last - top + 1;
        if (lines == 0 || lines > height) lines = height;
        // Going downwards lets the copy work in place, since each row is read before it is
        // overwritten. With top 2, last 5 and one line, rows 2 to 4 take rows 3 to 5 and row 5 is
        // blanked.
        for (int r = top; r <= last; ++r)
            for (int c = left; c <= right; ++c) {
                bool moved = r + lines <= last;
                cells[r][c][0] = moved ? cells[r + lines][c][0] : ' ';
                cells[r][c][1] = moved ? cells[r + lines][c][1] : attribute;
            }
    }
    void line_feed() {
        // On the bottom row the window scrolls under a cursor that stays where it is; rows below
        // the window are not touched.
        if (row >= bottom) scroll(0, 0, bottom - 1, 79, 1, 7);
        else ++row;
    }
    void write(const std::string& text) {
        // An empty text must return before the clamping, so that a cursor outside the window stays
        // there.
        if (text.empty()) return;
        column = std::min(column, 80);
        row = std::min(row, bottom);
        for (unsigned char c : text) {
            if (c == 7) continue;
            // Backspace stops in column 1 and erases nothing. For the tab, adding 8 and clearing
            // the low three bits gives the next stop: 7 gives 15, then 8; 80 gives 88, which is
            // cut back to 80.
            if (c == 8) column = std::max(1, column - 1);
            else if (c == 9) column = std::min(80, (column + 8) & ~7);
            else if (c == 10) line_feed();
            else if (c == 13) column = 1;
            else {
                if (row <= video_max_rows) cells[row - 1][column - 1][0] = c, cells[row - 1][column - 1][1] = 7;
                // Wraps as soon as column 80 is filled, so a full line on the bottom row scrolls
                // before any further character arrives.
                if (column >= 80) column = 1, line_feed();
                else ++column;
            }
        }
    }
};

std::string random_screen_text(std::mt19937& random) {
    static const char moves[] = {7, 8, 9, 10, 13};
    std::string text;
    if (random() % 3 == 0) {
        // A line as the door writes one: glyphs (some of them controls) and
        // a carriage return and a line feed, now and then past column 80.
        for (size_t n = random() % 90; n > 0; --n) text += char(random() % 4 ? 'a' + random() % 26 : random() % 256);
        return text + "\r\n";
    }
    // About 80 in 100 are letters, 8 are codes that move the cursor or ring the bell, 4 are any
    // code below 32 and 8 are high bytes. Up to 199 characters can wrap twice.
    for (size_t n = random() % 200; n > 0; --n) {
        unsigned roll = unsigned(random() % 100);
        if (roll < 8) text += moves[random() % 5];
        else if (roll < 12) text += char(random() % 32);
        else if (roll < 20) text += char(128 + random() % 128);
        else text += char('a' + random() % 26);
    }
    return text;
}

// Texts, cursor moves, window changes, scrolls of any rectangle and writes of
// cells through the video BIOS, in random order, with the video memory read
// now and then in between: it always shows what the calls would have left.
TEST(LocalScreen, TheVideoMemoryShowsWhatEveryCallLeft) {
    // The fixed seed repeats the same calls on each run, so the round and step in a failure
    // message lead back to it.
    std::mt19937 random(1987u);
    for (int round = 0; round < 40; ++round) {
        start_screen();
        full_window();
        screen_reference expected;
        expected.bottom = 25;
        goto_xy(1, 1);
        for (int step = 0; step < 150; ++step) {
            unsigned roll = unsigned(random() % 100);
            if (roll < 55) {
                std::string text = random_screen_text(random);
                // The reference does not follow goto_xy, so it takes the cursor from the screen
                // before each text. What is compared afterwards is how the text itself moved it.
                expected.row = video_cursor_row();
                expected.column = video_cursor_column();
                // A text with no control before a closing CR LF goes now and
                // then as a plain text, which the screen takes unscanned.
                size_t glyphs = text.size() - (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? 2 : 0);
                // The limit of 128 counts the closing CR LF too. The cast keeps high bytes from
                // comparing as negative, so they count as plain.
                bool plain = text.size() <= 128 && std::all_of(text.begin(), text.begin() + long(glyphs),
                                                                [](char c) { return static_cast<unsigned char>(c) >= 32; });
                if (plain && random() % 2)
                    write_plain_text(text);
                else
                    write_text(text);
                expected.write(text);
                ASSERT_EQ(video_cursor_row(), expected.row) << "round " << round << " step " << step;
                ASSERT_EQ(video_cursor_column(), expected.column) << "round " << round << " step " << step;
            } else if (roll < 65) {
                // Reaches past column 80 and row 25 on purpose, so that the next text has to pull
                // the cursor back.
                int column = 1 + int(random() % 85), row = 1 + int(random() % 27);
                goto_xy(uint8_t(column), uint8_t(row));
            } else if (roll < 72) {
                int bottom = 1 + int(random() % 25);
                set_window_bottom(uint8_t(bottom));
                expected.bottom = bottom;
            } else if (roll < 82) {
                // Two draws in three take the full width on each side. The rest may give left past
                // right, or corners off the screen, which the reference cuts or ignores.
                int top = int(random() % 30), left = random() % 3 ? 0 : int(random() % 80);
                int last = top + int(random() % 30), right = random() % 3 ? 79 : int(random() % 85);
                int lines = int(random() % 4);
                uint8_t attribute = uint8_t(random());
                registers r;
                // Function 06h scrolls up: AL holds the lines, BH the attribute for blanked cells,
                // CX the upper left corner and DX the lower right, each with the row in the high
                // byte.
                r.ax = uint16_t(0x0600 | lines);
                r.bx = uint16_t(attribute << 8);
                r.cx = make_word(uint8_t(top), uint8_t(left));
                r.dx = make_word(uint8_t(last), uint8_t(right));
                software_interrupt(0x10, r);
                expected.scroll(top, left, last, right, lines, attribute);
            } else if (roll < 90) {
                int row = 1 + int(random() % 25), column = 1 + int(random() % 80);
                uint16_t count = uint16_t(random() % 200);
                uint8_t c = uint8_t(random()), attribute = uint8_t(random());
                goto_xy(uint8_t(column), uint8_t(row));
                registers r;
                // Function 09h writes the character with the attribute in BL, CX times from the
                // cursor on, without moving it; hence the goto_xy before it.
                r.ax = uint16_t(0x0900 | c);
                r.bx = attribute;
                r.cx = count;
                software_interrupt(0x10, r);
                // Counts cells through the whole screen, so a run goes on in the next row: row 5
                // column 80 is cell 399, and cell 400 is row 6 column 1. The run stops at the last
                // cell.
                for (int at = (row - 1) * 80 + column - 1; at < (row - 1) * 80 + column - 1 + count && at < video_max_rows * 80; ++at)
                    expected.cells[at / 80][at % 80][0] = c, expected.cells[at / 80][at % 80][1] = attribute;
            } else {
                int row = 1 + int(random() % video_max_rows), column = 1 + int(random() % 80);
                ASSERT_EQ(video_char(row, column), expected.cells[row - 1][column - 1][0])
                    << "round " << round << " step " << step;
            }
        }
        // Compares every cell at the end, including those no single read picked. Each takes two
        // bytes, the character and then its attribute.
        const uint8_t* memory = video_memory();
        for (int row = 0; row < video_max_rows; ++row)
            for (int column = 0; column < video_columns; ++column)
                for (int half = 0; half < 2; ++half)
                    ASSERT_EQ(memory[(row * 80 + column) * 2 + half], expected.cells[row][column][half])
                        << "round " << round << " row " << row + 1 << " column " << column + 1;
    }
}

jmp_buf end_jump;
int end_code = -1;
// Jumps back into exit_code_of_bell, so an ending program does not take the test run with it. It
// may run only while that function's setjmp is active.
void catch_end(int code) {
    end_code = code;
    longjmp(end_jump, 1);
}

// The exit code a bell ends the program with, -1 when it does not end it.
int exit_code_of_bell() {
    end_code = -1;
    set_end_trap(catch_end);
    // The first return of setjmp is 0 and rings the bell; a jump from the trap returns 1 and skips
    // it. Both paths then remove the trap.
    if (setjmp(end_jump) == 0) write_text("\a");
    set_end_trap(nullptr);
    return end_code;
}

TEST(LocalScreen, RefusedBellEndsTheProgramWithTheError) {
    struct refusal {
        int error;
        bool short_write;
        int exit_code;
    };
    // An error code becomes the exit code unchanged; a short write with no error gives 101.
    for (refusal r : {refusal{5, false, 5}, refusal{6, false, 6}, refusal{0, true, 101}}) {
        start_screen();
        install_stdout_service(r.error, r.short_write);
        EXPECT_EQ(exit_code_of_bell(), r.exit_code);
    }
}

int row_queries = 0;        // character generator calls seen
uint16_t dl_given = 0;      // DL as the caller loaded it
uint8_t dl_answer = 0;      // what the fake BIOS answers; 0: leaves DL
void row_reporting_bios(registers& r) {
    // Other video calls made during initialization go unanswered and uncounted.
    if (r.ax != 0x1130) return;
    ++row_queries;
    dl_given = low_byte(r.dx);
    // DL carries the number of the last row, counted from 0, so 49 means 50 rows. An answer of 0
    // leaves the caller's 24 in place, which reads as 25 rows.
    if (dl_answer != 0) set_low_byte(r.dx, dl_answer);
}

TEST(LocalScreen, InitAsksForRowsUnlessStopped) {
    struct init_case {
        const char* name;
        const char* ovcrt;  // null: unset
        uint8_t ega_information;
        uint8_t bios_answer;
        int queries;
        int rows;
    };
    const init_case cases[] = {
        {"VGA reports 50 rows", nullptr, 0x60, 49, 1, 50},
        {"no EGA BIOS: byte 0", nullptr, 0x00, 42, 1, 43},
        {"BIOS without the function", nullptr, 0x60, 0, 1, 25},
        {"empty OVCRT probes", "", 0x60, 49, 1, 50},
        {"OVCRT stops the probe", "1", 0x60, 49, 0, 25},
        {"inactive EGA", nullptr, 0x68, 49, 0, 25},
    };
    for (const init_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_test_console();
        if (c.ovcrt)
            setenv("OVCRT", c.ovcrt, 1);
        else
            unsetenv("OVCRT");
        *far_ptr(bios_data_segment, ega_information_offset) = c.ega_information;
        install_service(0x10, row_reporting_bios);
        row_queries = 0;
        dl_answer = c.bios_answer;
        console_init();
        EXPECT_EQ(row_queries, c.queries);
        // Without a query dl_given still holds the value of an earlier case, so it is checked only
        // after one.
        if (c.queries) {
            EXPECT_EQ(dl_given, 24);
        }
        EXPECT_EQ(screen_rows_now(), c.rows);
        EXPECT_EQ(window_bottom_now(), c.rows);
    }
    // The environment belongs to the whole process, so the variable must not outlive this test.
    unsetenv("OVCRT");
}

}  // namespace
