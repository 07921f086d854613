// The video memory as a host terminal shows it: the cells as last drawn, so
// that a refresh sends only what changed. Glyphs are code page 437 in UTF-8,
// colours come from the attribute. A terminal smaller than the video memory
// shows the part of it that holds the BIOS cursor: its first rows and columns
// while the cursor is among them, else the rows and columns that end at the
// cursor's row and column (on a short terminal, the output window's bottom
// rows, where the door writes).
#pragma once

#include <string>

// The next render draws every cell: the terminal shows nothing known.
void forget_terminal_screen();

// Appends to out what brings a terminal of rows x columns from what it shows
// to the video memory and the BIOS cursor now (nothing when nothing changed).
// Expects autowrap off; never writes beyond the last row or column, and
// clears what a terminal larger than the video memory holds beyond it.
void render_terminal_screen(std::string& out, int rows, int columns);
