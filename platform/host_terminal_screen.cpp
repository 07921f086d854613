// Cell-by-cell comparison of the video memory with what the terminal shows.
#include "platform/host_terminal_screen.h"

#include <algorithm>

#include "platform/bios_video.h"
#include "platform/code_page_437.h"

namespace {

struct shown_cell {
    uint8_t character;
    uint8_t attribute;
};
shown_cell shown[video_max_rows][video_columns] = {};  // what the terminal shows
bool all_stale = true;         // the terminal shows nothing known: clear and draw all
int attribute_now = -1;        // the terminal's colours as an attribute; -1 unknown
int cursor_row = 0;            // where the terminal's cursor stands; 0 unknown
int cursor_column = 0;
int shown_cursor_row = 0;      // the BIOS cursor as last shown; 0 hidden
int shown_cursor_column = 0;

constexpr const char* clear_all = "\x1b[0m\x1b[2J";
constexpr const char* hide_cursor = "\x1b[?25l";
constexpr const char* show_cursor = "\x1b[?25h";
constexpr uint8_t colour_bits = 0x07;
constexpr uint8_t bright_bit = 0x08;
constexpr uint8_t blink_bit = 0x80;
constexpr int background_shift = 4;

// The PC orders colour bits blue, green, red; ANSI orders them red, green, blue.
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void move_to(std::string& out, int row, int column) {
    out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
    cursor_row = row;
    cursor_column = column;
}

void set_colours(std::string& out, uint8_t attribute) {
    int foreground = ansi_colour(attribute & colour_bits) + ((attribute & bright_bit) ? 90 : 30);
    int background = ansi_colour((attribute >> background_shift) & colour_bits) + 40;
    out += "\x1b[0;" + std::to_string(foreground) + ';' + std::to_string(background);
    if (attribute & blink_bit) out += ";5";
    out += 'm';
    attribute_now = attribute;
}

// Returns whether anything was drawn.
bool draw_changed_cells(std::string& out, int rows, int columns) {
    bool drew = false;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            shown_cell now{video_char(row, column), video_attribute(row, column)};
            shown_cell& was = shown[row - 1][column - 1];
            if (!all_stale && was.character == now.character && was.attribute == now.attribute) continue;
            if (!drew) out += hide_cursor;
            drew = true;
            if (cursor_row != row || cursor_column != column) move_to(out, row, column);
            if (attribute_now != now.attribute) set_colours(out, now.attribute);
            append_cp437_utf8(out, now.character);
            was = now;
            // In the last column the terminal's cursor stays put; say unknown.
            cursor_column = column < columns ? column + 1 : 0;
        }
    }
    return drew;
}

void place_cursor(std::string& out, int rows, int columns, bool drew) {
    int row = video_cursor_row(), column = video_cursor_column();
    bool visible = row >= 1 && row <= rows && column >= 1 && column <= columns;
    if (!visible) row = column = 0;
    if (!drew && row == shown_cursor_row && column == shown_cursor_column) return;
    if (visible) {
        move_to(out, row, column);
        out += show_cursor;
    } else {
        out += hide_cursor;
    }
    shown_cursor_row = row;
    shown_cursor_column = column;
}

}  // namespace

void forget_terminal_screen() {
    all_stale = true;
    attribute_now = -1;
    cursor_row = cursor_column = 0;
    shown_cursor_row = shown_cursor_column = 0;
}

void render_terminal_screen(std::string& out, int rows, int columns) {
    rows = std::clamp(rows, 0, video_max_rows);
    columns = std::clamp(columns, 0, video_columns);
    if (all_stale) {
        out += clear_all;
        attribute_now = -1;
    }
    bool drew = draw_changed_cells(out, rows, columns) || all_stale;
    all_stale = false;
    place_cursor(out, rows, columns, drew);
}
