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
// to the host console (pc_model.cpp): told after every change of the video
// memory or the cursor, and asked for the rows the display has (25 where
// unknown).
void video_memory_changed();
uint8_t display_rows();

// Fills the video memory with blanks in light grey, puts the cursor at the
// top left and installs the interrupt 10h service.
void start_bios_video();

// Full-width scrolls are kept as a ring of rows and laid out only when
// something reads the video memory: every read goes through video_memory,
// which lays the rows out first, so that a reader finds exactly what the BIOS
// calls would have left.

// The video memory laid out: video_max_rows rows of video_columns cells, each
// a character and an attribute.
const uint8_t* video_memory();
// The cell at (row, column), counted from 1, through video_memory: character
// and attribute. Outside the video memory both read as 0.
uint8_t video_char(int row, int column);
uint8_t video_attribute(int row, int column);

// Which row of the video memory holds each row's cells (counted from 0),
// declared here only for the inline path below.
extern uint8_t video_row_place[video_max_rows];

// The cells of a row (counted from 1) where a driver writes the video memory
// directly, as a PC driver writes B800:0000: video_columns pairs of character
// and attribute. Null for a row outside the video memory.
inline uint8_t* video_row_cells(int row) {
    if (row < 1 || row > video_max_rows) return nullptr;
    return far_ptr(video_segment, uint16_t(video_row_place[row - 1] * video_columns * 2));
}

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
