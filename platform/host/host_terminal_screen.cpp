// Cell-by-cell comparison of the screen's cells with what the terminal shows.
#include "platform/host/host_terminal_screen.h"

#include <algorithm>

#include "platform/host/code_page_437.h"

namespace {

struct position {
    int row;
    int column;
};

// The part of the screen on the terminal: its cell (top, left) is the
// terminal's (1, 1).
struct view {
    int top, left;
    int rows, columns;
};

screen_cell shown[screen_rows_held][screen_columns] = {};  // what the terminal's cells show
bool all_stale = true;         // the terminal shows nothing known: draw every cell
int attribute_now = -1;        // the terminal's colours as an attribute; -1 unknown
int cursor_row = 0;            // where the terminal's cursor stands; 0 unknown
int cursor_column = 0;
int shown_cursor_row = 0;      // the cursor as last shown, on the terminal; 0 hidden
int shown_cursor_column = 0;

constexpr const char* hide_cursor = "\x1b[?25l";
constexpr const char* show_cursor = "\x1b[?25h";
constexpr const char* plain_colours = "\x1b[0m";
constexpr const char* erase_line_rest = "\x1b[K";
constexpr const char* erase_screen_rest = "\x1b[J";
constexpr uint8_t colour_bits = 0x07;
constexpr uint8_t bright_bit = 0x08;
constexpr uint8_t blink_bit = 0x80;
constexpr int background_shift = 4;

bool on_screen(const position& p) {
    return p.row >= 1 && p.row <= screen_rows_held && p.column >= 1 && p.column <= screen_columns;
}

// The first of span places shown out of held, so that the place at is among
// them: the first places while it is there, else the span ending at it.
int first_shown(int at, int span, int held) {
    return std::max(1, std::min(at, held) - span + 1);
}

view view_for(const position& cursor, int rows, int columns) {
    view v;
    v.rows = std::clamp(rows, 0, screen_rows_held);
    v.columns = std::clamp(columns, 0, screen_columns);
    v.top = first_shown(cursor.row, v.rows, screen_rows_held);
    v.left = first_shown(cursor.column, v.columns, screen_columns);
    return v;
}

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
bool draw_changed_cells(std::string& out, const view& v) {
    bool drew = false;
    for (int row = 1; row <= v.rows; ++row) {
        for (int column = 1; column <= v.columns; ++column) {
            screen_cell now = screen_cell_at(v.top + row - 1, v.left + column - 1);
            screen_cell& was = shown[row - 1][column - 1];
            if (!all_stale && was.character == now.character && was.attribute == now.attribute) continue;
            if (!drew) out += hide_cursor;
            drew = true;
            if (cursor_row != row || cursor_column != column) move_to(out, row, column);
            if (attribute_now != now.attribute) set_colours(out, now.attribute);
            append_cp437_utf8(out, now.character);
            was = now;
            // In the last column the terminal's cursor stays put; say unknown.
            cursor_column = column < v.columns ? column + 1 : 0;
        }
    }
    return drew;
}

// A terminal larger than the screen: what it holds right of and below
// the drawn cells is cleared in plain colours.
void erase_beyond(std::string& out, const view& v, int rows, int columns) {
    if (columns <= v.columns && rows <= v.rows) return;
    out += plain_colours;
    attribute_now = -1;
    if (columns > v.columns) {
        for (int row = 1; row <= v.rows; ++row) {
            move_to(out, row, v.columns + 1);
            out += erase_line_rest;
        }
    }
    if (rows > v.rows) {
        move_to(out, v.rows + 1, 1);
        out += erase_screen_rest;
    }
}

void place_cursor(std::string& out, const view& v, const position& cursor, bool drew) {
    bool visible = on_screen(cursor) && v.rows >= 1 && v.columns >= 1;
    int row = visible ? cursor.row - v.top + 1 : 0;
    int column = visible ? cursor.column - v.left + 1 : 0;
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
    position cursor = {screen_cursor_row(), screen_cursor_column()};
    view v = view_for(cursor, rows, columns);
    bool drew = draw_changed_cells(out, v);
    if (all_stale) {
        erase_beyond(out, v, rows, columns);
        drew = true;
    }
    all_stale = false;
    place_cursor(out, v, cursor, drew);
}
