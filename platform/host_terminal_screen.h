// The video memory as a host terminal shows it: the cells as last drawn, so
// that a refresh sends only what changed. Glyphs are code page 437 in UTF-8,
// colours come from the attribute, and a terminal smaller than the video
// memory shows its top left part, clipped.
#pragma once

#include <string>

// The next render clears the terminal and draws every cell.
void forget_terminal_screen();

// Appends to out what brings a terminal of rows x columns from what it shows
// to the video memory and the BIOS cursor now (nothing when nothing changed).
// Expects autowrap off; never writes beyond the last row or column.
void render_terminal_screen(std::string& out, int rows, int columns);
