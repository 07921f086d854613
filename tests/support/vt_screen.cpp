// The escape sequences the console's renderer uses, interpreted.
#include "tests/support/vt_screen.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One value for all screens: it lasts from one vt_apply call to the next, and making any screen
// clears it.
std::string current_colours;  // the SGR in force while applying

}  // namespace

vt_screen make_vt_screen(int rows, int columns) {
    current_colours.clear();
    vt_screen s;
    s.rows = rows;
    s.columns = columns;
    s.glyphs.assign(size_t(rows), std::vector<std::string>(size_t(columns), " "));
    s.colours.assign(size_t(rows), std::vector<std::string>(size_t(columns), ""));
    return s;
}

namespace {

void put_glyph(vt_screen& s, const std::string& glyph) {
    // Counted before the bounds check, so glyphs that miss the grid are in the total too.
    ++s.glyphs_written;
    if (s.cursor_row < 1 || s.cursor_row > s.rows || s.cursor_column < 1 || s.cursor_column > s.columns) {
        s.faults.push_back("glyph off the grid at " + std::to_string(s.cursor_row) + "," +
                           std::to_string(s.cursor_column));
        return;
    }
    s.glyphs[size_t(s.cursor_row - 1)][size_t(s.cursor_column - 1)] = glyph;
    s.colours[size_t(s.cursor_row - 1)][size_t(s.cursor_column - 1)] = current_colours;
    // Autowrap is off: the last column keeps the cursor.
    if (s.cursor_column < s.columns) ++s.cursor_column;
}

// Blanks the cells from (first_row, first_column) to (last_row, last_column)
// of each row between, as the erase sequences do in plain colours.
void erase(vt_screen& s, int first_row, int first_column, int last_row, int last_column) {
    // Both ranges are clamped to the grid, so a start past the last row or column erases nothing
    // and needs no check by the caller.
    for (int row = std::max(first_row, 1); row <= std::min(last_row, s.rows); ++row) {
        for (int column = std::max(first_column, 1); column <= std::min(last_column, s.columns); ++column) {
            s.glyphs[size_t(row - 1)][size_t(column - 1)] = " ";
            s.colours[size_t(row - 1)][size_t(column - 1)].clear();
        }
    }
}

void control_sequence(vt_screen& s, const std::string& parameters, char final) {
    if (final == 'H') {
        // "5;10" gives row 5, column 10, and "5" alone gives column 1. Empty parameters read as
        // row 0 and are noted as a move off the grid.
        size_t semicolon = parameters.find(';');
        int row = std::atoi(parameters.substr(0, semicolon).c_str());
        int column = semicolon == std::string::npos ? 1 : std::atoi(parameters.substr(semicolon + 1).c_str());
        if (row < 1 || row > s.rows || column < 1 || column > s.columns)
            s.faults.push_back("move off the grid to " + parameters);
        // The cursor moves even when the target is off the grid, so the glyphs that follow are
        // noted as faults as well.
        s.cursor_row = row;
        s.cursor_column = column;
    } else if (final == 'm') {
        // Replaces the colours whole instead of merging them with the earlier ones; cells are
        // compared by this text, not by its meaning.
        current_colours = parameters;
    } else if (final == 'J' && parameters.empty()) {
        // Two steps, as only the cursor's row starts in mid-line: from 5,10 on an 80 by 25 grid,
        // row 5 loses columns 10 to 80, then rows 6 to 25 go whole.
        erase(s, s.cursor_row, s.cursor_column, s.cursor_row, s.columns);
        erase(s, s.cursor_row + 1, 1, s.rows, s.columns);
    } else if (final == 'K' && parameters.empty()) {
        erase(s, s.cursor_row, s.cursor_column, s.cursor_row, s.columns);
    } else if ((final == 'h' || final == 'l') && parameters == "?25") {
        s.cursor_visible = final == 'h';
    } else if ((final == 'h' || final == 'l') && parameters == "?7") {
    } else {
        s.faults.push_back("unknown sequence " + parameters + final);
    }
}

}  // namespace

void vt_apply(vt_screen& s, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t j = i + 2;
            while (j < bytes.size() && (bytes[j] == '?' || bytes[j] == ';' || (bytes[j] >= '0' && bytes[j] <= '9'))) ++j;
            // Nothing of a half-read sequence is kept for the next call, so each sequence must
            // arrive whole within one call's bytes.
            if (j == bytes.size()) {
                s.faults.push_back("cut sequence");
                return;
            }
            control_sequence(s, bytes.substr(i + 2, j - i - 2), bytes[j]);
            i = j + 1;
        } else if (c < 0x20 || c == 0x7f) {
            // CR and LF count as faults too: the cursor is to be placed by sequences alone. An ESC
            // without "[" after it also ends here.
            s.faults.push_back("control byte " + std::to_string(c));
            ++i;
        } else {
            // The lead byte tells the length of the UTF-8 glyph: E2h gives 3 bytes. Whatever its
            // length, a glyph takes one cell.
            size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            put_glyph(s, bytes.substr(i, length));
            i += length;
        }
    }
}
