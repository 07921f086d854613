// The video BIOS (interrupt 10h) on the video memory at B800:0000, 80
// columns, at least 25 rows: cursor, write character and attribute, scroll
// up, and the character generator call that reports the row count.
#pragma once

#include <cstdint>

#include "platform/machine/memory.h"

constexpr int video_columns = 80;
constexpr int video_max_rows = 60;  // rows the video memory holds
constexpr int video_min_rows = 25;  // rows the character generator call reports at least

// The screen's far side, defined where the PC model wires the video memory
// to the host console (platform/wiring/device_wiring.cpp): told after every
// change of the video memory or the cursor, and asked for the rows the
// display has (25 where unknown). The console reads the cells through the
// same wiring.
void video_memory_changed();
uint8_t display_rows();

// Fills the video memory with blanks in light grey, puts the cursor at the
// top left and installs the interrupt 10h service.
void start_bios_video();

// Full-width scrolls are kept as a ring of rows and laid out only when
// something reads the video memory: every read goes through video_memory,
// which lays the rows out first, so that a reader finds exactly what the BIOS
// calls would have left. A row that scrolled in, and the glyphs written
// along it from its first column, are kept as its attribute and those glyphs
// until something reads or writes its cells (the rows a text passes through
// on its way up are never drawn).

// The video memory laid out: video_max_rows rows of video_columns cells, each
// a character and an attribute.
const uint8_t* video_memory();
// The cell at (row, column), counted from 1, through video_memory: character
// and attribute. Outside the video memory both read as 0.
uint8_t video_char(int row, int column);
uint8_t video_attribute(int row, int column);

// Which row of the video memory holds each row's cells (counted from 0), and
// what a row of the video memory is kept as while its cells are not drawn
// (blanks in an attribute, and glyphs from its first column on), declared
// here only for the inline paths below.
extern uint8_t video_row_place[video_max_rows];
extern bool video_row_kept[video_max_rows];
extern uint8_t kept_attribute[video_max_rows];
extern uint8_t kept_length[video_max_rows];
extern uint8_t kept_glyphs[video_max_rows][video_columns];

// n glyphs (1 to video_columns - column + 1) written along a row from
// (row, column), counted from 1, with the attribute, as a driver writes them
// straight into the cells (the cursor does not move, and the cursor's set
// that follows tells of the change). Nothing is written for a row outside
// the video memory.
void write_row_glyphs(int row, int column, const uint8_t* glyphs, int n, uint8_t attribute);

// The same in two steps, for a driver that finds its glyphs as it copies
// them: where the glyphs from (row, column) on go as bytes, room for the
// rest of the row, when the row (inside the video memory) is kept with the
// attribute and its glyphs end just before the column (null otherwise);
// then how many were put there.
inline uint8_t* kept_row_room(int row, int column, uint8_t attribute) {
    int place = video_row_place[row - 1];
    bool follows = video_row_kept[place] && kept_length[place] == column - 1 && kept_attribute[place] == attribute;
    return follows ? kept_glyphs[place] + column - 1 : nullptr;
}
inline void kept_row_grew(int row, int n) { kept_length[video_row_place[row - 1]] += uint8_t(n); }

// The page 0 cursor, counted from 1 (it may stand outside the video memory):
// the record in the BIOS data area that functions 02h and 03h set and read,
// for a driver that writes the video memory directly.
constexpr uint16_t bios_cursor_column_offset = 0x0050;  // BIOS data area: page 0 cursor column
constexpr uint16_t bios_cursor_row_offset = 0x0051;     // and row, counted from 0
inline int video_cursor_row() { return *far_ptr(bios_data_segment, bios_cursor_row_offset) + 1; }
inline int video_cursor_column() { return *far_ptr(bios_data_segment, bios_cursor_column_offset) + 1; }
void set_video_cursor(int row, int column);

// What the video BIOS's scroll up of one row over the whole width leaves
// (function 06h with AL 1, CX 0, DH last, DL 79), for a driver that moves
// the video memory itself: rows 0 to last (counted from 0) move up, and the
// last comes in as blanks in the attribute.
void scroll_up_one_row(uint8_t last, uint8_t attribute);
