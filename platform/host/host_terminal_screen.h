// The console's screen as a host terminal shows it: the cells as last
// drawn, so that a refresh sends only what changed. Glyphs are code page 437
// in UTF-8, colours come from the attribute. A terminal smaller than the
// screen shows the part of it that holds the cursor: its first rows and
// columns while the cursor is among them, else the rows and columns that end
// at the cursor's row and column (on a short terminal, the output window's
// bottom rows, where the door writes).
#pragma once

#include <cstdint>
#include <string>

// The cells to draw, defined where the PC model wires the console to the
// video memory (platform/wiring/device_wiring.cpp): screen_rows_held rows of
// screen_columns cells, each a code page 437 character and a PC attribute,
// and the cursor, all counted from 1 (the cursor may stand outside them).
constexpr int screen_columns = 80;
constexpr int screen_rows_held = 60;
struct screen_cell {
    uint8_t character;
    uint8_t attribute;
};
screen_cell screen_cell_at(int row, int column);
int screen_cursor_row();
int screen_cursor_column();

// The next render draws every cell: the terminal shows nothing known.
void forget_terminal_screen();

// Appends to out what brings a terminal of rows x columns from what it shows
// to the screen's cells and cursor now (nothing when nothing changed).
// Expects autowrap off; never writes beyond the last row or column, and
// clears what a terminal larger than the screen holds beyond it.
void render_terminal_screen(std::string& out, int rows, int columns);
