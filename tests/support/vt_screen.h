// A small terminal for tests: applies what the console sends (cursor
// moves, colours, erases, UTF-8 glyphs) to a grid of rows x columns and
// notes every fault a real terminal would show as garbage.
#pragma once

#include <string>
#include <vector>

struct vt_screen {
    int rows = 0, columns = 0;
    std::vector<std::vector<std::string>> glyphs;   // UTF-8 of each cell
    std::vector<std::vector<std::string>> colours;  // the SGR parameters each cell was drawn with
    int cursor_row = 1, cursor_column = 1;
    bool cursor_visible = true;
    int glyphs_written = 0;
    std::vector<std::string> faults;  // writes off the grid, moves off it, unknown sequences
};

vt_screen make_vt_screen(int rows, int columns);
void vt_apply(vt_screen& screen, const std::string& bytes);
