// The terminal renderer's redraws and clipping, against a small terminal model.
#include "platform/host/host_terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/local_screen.h"
#include "platform/bios/bios_video.h"
#include "platform/host/code_page_437.h"
#include "platform/machine/memory.h"
#include "tests/support/console_fixture.h"
#include "tests/support/vt_screen.h"

namespace {

// The terminal model keeps each cell as UTF-8 text, so expected characters are converted the same
// way.
std::string glyph(uint8_t c) {
    std::string utf8;
    append_cp437_utf8(utf8, c);
    return utf8;
}

// The character grows by 1 for each column and 7 for each row, wrapping at 256, so a view that is
// off by one row or column does not match.
void fill_video_memory() {
    start_test_console();
    for (int row = 1; row <= video_max_rows; ++row) {
        for (int column = 1; column <= video_columns; ++column) {
            // A cell takes two bytes, the character at the even offset and its attribute after it.
            // With 80 columns, row 2 column 1 is at 80 * 2 = 160.
            uint16_t at = uint16_t(((row - 1) * video_columns + column - 1) * 2);
            *far_ptr(video_segment, at) = uint8_t(row * 7 + column);
            *far_ptr(video_segment, uint16_t(at + 1)) = uint8_t(row + column);
        }
    }
}

// Every cell of the terminal shows the video memory's cell at the view's
// offset; cells past the video memory are blank.
void expect_shows_video(const vt_screen& screen, int top, int left) {
    for (int row = 1; row <= screen.rows; ++row) {
        for (int column = 1; column <= screen.columns; ++column) {
            // Rows and columns count from 1 on both sides: with top 4, terminal row 1 shows video
            // row 4 and row 20 shows row 23.
            int video_row = top + row - 1, video_column = left + column - 1;
            bool held = video_row <= video_max_rows && video_column <= video_columns;
            // Stops at the first wrong cell instead of reporting thousands. Only characters are
            // compared; the attributes have their own test.
            ASSERT_EQ(screen.glyphs[size_t(row - 1)][size_t(column - 1)],
                      held ? glyph(video_char(video_row, video_column)) : " ")
                << row << "," << column;
        }
    }
}

// A terminal that shows something else: a redraw must cover every cell.
vt_screen make_stale_vt_screen(int rows, int columns) {
    vt_screen screen = make_vt_screen(rows, columns);
    for (auto& line : screen.glyphs)
        for (auto& cell : line) cell = "#";
    return screen;
}

TEST(TerminalScreen, SmallTerminalShowsThePartThatHoldsTheCursor) {
    struct view_case {
        int rows, columns;
        int cursor_row, cursor_column;
        int top, left;  // the video cell at the terminal's top left
    };
    // Each size drawn afresh with the first cursor, then redrawn as the
    // cursor moves to the second.
    const struct {
        // The expected view follows from the cursor alone: it starts at 1 unless the cursor would
        // fall outside, and then the cursor sits on the last row or column. For 20 rows and cursor
        // row 23 the top is 23 - 20 + 1 = 4; for 40 columns and cursor column 47 the left is 47 -
        // 40 + 1 = 8. The view does not stay where it was: in the 80x20 case row 10 is visible
        // from top 4, yet the top goes back to 1.
        const char* what;
        view_case first, then;
    } cases[] = {
        {"80x25", {25, 80, 23, 1, 1, 1}, {25, 80, 23, 51, 1, 1}},
        {"80x24", {24, 80, 23, 1, 1, 1}, {24, 80, 24, 80, 1, 1}},
        {"80x20: the window's bottom rows", {20, 80, 23, 1, 4, 1}, {20, 80, 10, 5, 1, 1}},
        {"40x20: the cursor's column too", {20, 40, 23, 47, 4, 8}, {20, 40, 23, 1, 4, 1}},
        {"10x40 within the top left", {10, 40, 5, 30, 1, 1}, {10, 40, 20, 50, 11, 11}},
        {"1x1", {1, 1, 23, 80, 23, 80}, {1, 1, 1, 1, 1, 1}},
        {"larger than the video memory", {70, 120, 23, 1, 1, 1}, {70, 120, 60, 80, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill_video_memory();
        // Makes the renderer drop what it believes the terminal shows, so the first pass is a full
        // draw. The second pass does not forget, and must get from one view to the other by
        // itself.
        forget_terminal_screen();
        vt_screen screen = make_stale_vt_screen(c.first.rows, c.first.columns);
        for (const view_case& v : {c.first, c.then}) {
            set_video_cursor(v.cursor_row, v.cursor_column);
            std::string out;
            render_terminal_screen(out, v.rows, v.columns);
            vt_apply(screen, out);
            EXPECT_EQ(screen.faults, std::vector<std::string>{});
            expect_shows_video(screen, v.top, v.left);
            EXPECT_TRUE(screen.cursor_visible);
            // The cursor is placed relative to the view: video row 23 with top 4 is terminal row
            // 20.
            EXPECT_EQ(screen.cursor_row, v.cursor_row - v.top + 1);
            EXPECT_EQ(screen.cursor_column, v.cursor_column - v.left + 1);
        }
    }
}

TEST(TerminalScreen, RefreshSendsOnlyWhatChanged) {
    fill_video_memory();
    goto_xy(1, 1);
    forget_terminal_screen();
    std::string out;
    // This first draw only brings the renderer and the terminal model to the same picture; the
    // checks start with the next one.
    render_terminal_screen(out, 25, 80);
    vt_screen screen = make_vt_screen(25, 80);
    vt_apply(screen, out);

    // The renderer's output is collected in the same string each time, so it is emptied to hold
    // one refresh alone.
    out.clear();
    render_terminal_screen(out, 25, 80);
    EXPECT_EQ(out, "") << "nothing changed";

    console_init();
    // goto_xy takes the column first, so Z lands in row 12, column 10, which is glyphs[11][9]
    // counted from 0, and the cursor moves on to column 11.
    goto_xy(10, 12);
    write_text("Z");
    out.clear();
    render_terminal_screen(out, 25, 80);
    int before = screen.glyphs_written;
    vt_apply(screen, out);
    // A count of one also shows that console_init left the characters already in video memory
    // alone.
    EXPECT_EQ(screen.glyphs_written - before, 1);
    EXPECT_EQ(screen.glyphs[11][9], "Z");
    EXPECT_EQ(screen.cursor_row, 12);
    EXPECT_EQ(screen.cursor_column, 11);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_EQ(screen.faults, std::vector<std::string>{});
    expect_shows_video(screen, 1, 1);

    goto_xy(50, 20);  // only the cursor moves: no glyph is sent
    out.clear();
    render_terminal_screen(out, 25, 80);
    before = screen.glyphs_written;
    vt_apply(screen, out);
    EXPECT_EQ(screen.glyphs_written - before, 0);
    EXPECT_EQ(screen.cursor_row, 20);
    EXPECT_EQ(screen.cursor_column, 50);

    set_video_cursor(video_max_rows + 5, 1);  // outside the video memory: hidden
    out.clear();
    render_terminal_screen(out, 25, 80);
    vt_apply(screen, out);
    EXPECT_FALSE(screen.cursor_visible);
    EXPECT_EQ(screen.faults, std::vector<std::string>{});
}

TEST(TerminalScreen, ColoursComeFromTheAttribute) {
    // The low four bits are the foreground and the next three the background, with red and blue in
    // the opposite places from the terminal's numbering. For 0xC1 the foreground 1 is blue, 34;
    // the background 4 is red, 41; and the top bit adds 5, blink.
    const std::pair<uint8_t, const char*> cases[] = {
        {0x07, "0;37;40"}, {0x1E, "0;93;44"}, {0x4F, "0;97;41"}, {0xC1, "0;34;41;5"}, {0x70, "0;30;47"},
    };
    for (const auto& [attribute, colours] : cases) {
        start_test_console();
        *far_ptr(video_segment, 1) = attribute;
        forget_terminal_screen();
        std::string out;
        // A terminal of one cell shows the cell under the cursor, so the attribute at offset 1 is
        // drawn only because the fresh console's cursor is at the top left.
        render_terminal_screen(out, 1, 1);
        vt_screen screen = make_vt_screen(1, 1);
        vt_apply(screen, out);
        EXPECT_EQ(screen.colours[0][0], colours) << int(attribute);
    }
}

}  // namespace
