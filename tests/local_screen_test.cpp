// The local screen against the video memory: cursor movement, wrapping,
// scrolling inside the window, tabs, backspace, the bell and glyphs.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <string>

#include "console/local_screen.h"
#include "console/text_output.h"
#include "platform/bios_video.h"
#include "platform/host_console.h"
#include "platform/host_exit.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "tests/support/console_fixture.h"

namespace {

constexpr uint8_t program_window = 23;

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
        goto_xy(uint8_t(c.column), uint8_t(c.row));
        write_text(c.text);
        EXPECT_EQ(video_cursor_column(), c.end_column);
        EXPECT_EQ(video_cursor_row(), c.end_row);
        EXPECT_EQ(where_x(), c.end_column);
    }
}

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
    full_window();
    for (int row = 1; row <= 25; ++row) {
        goto_xy(1, uint8_t(row));
        write_text(std::string(3, char('A' + row)));
    }
    set_window_bottom(program_window);
    goto_xy(7, 23);
    write_text("\n");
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
    write_text("\t\b\b\r");
    EXPECT_EQ(video_row(5), std::string(20, 'z') + std::string(60, ' '));
    EXPECT_EQ(video_cursor_column(), 1);
}

TEST(LocalScreen, TabInColumn80ThenText) {
    start_screen();
    goto_xy(80, 5);
    write_text("\tAB");
    EXPECT_EQ(video_char(5, 80), 'A');
    EXPECT_EQ(video_char(6, 1), 'B');
    EXPECT_EQ(video_cursor_column(), 2);
    EXPECT_EQ(video_cursor_row(), 6);
}

TEST(LocalScreen, NothingWrittenBelowTheWindow) {
    start_screen();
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

jmp_buf end_jump;
int end_code = -1;
void catch_end(int code) {
    end_code = code;
    longjmp(end_jump, 1);
}

// The exit code a bell ends the program with, -1 when it does not end it.
int exit_code_of_bell() {
    end_code = -1;
    set_end_trap(catch_end);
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
    if (r.ax != 0x1130) return;
    ++row_queries;
    dl_given = low_byte(r.dx);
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
        if (c.queries) {
            EXPECT_EQ(dl_given, 24);
        }
        EXPECT_EQ(screen_rows_now(), c.rows);
        EXPECT_EQ(window_bottom_now(), c.rows);
    }
    unsetenv("OVCRT");
}

}  // namespace
