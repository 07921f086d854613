// The video BIOS (interrupt 10h) on the video memory at B800:0000, 80
// columns, at least 25 rows: cursor, write character and attribute, scroll
// up, and the character generator call that reports the row count.
#pragma once

#include <cstdint>

constexpr int video_columns = 80;
constexpr int video_max_rows = 60;  // rows the video memory holds
constexpr int video_min_rows = 25;  // rows the character generator call reports at least

// Fills the video memory with blanks in light grey, puts the cursor at the
// top left and installs the interrupt 10h service.
void start_bios_video();

// The cell at (row, column), counted from 1: character and attribute.
// Outside the video memory both read as 0.
uint8_t video_char(int row, int column);
uint8_t video_attribute(int row, int column);

// The page 0 cursor, counted from 1 (it may stand outside the video memory):
// the record in the BIOS data area that functions 02h and 03h set and read,
// for a driver that writes the video memory directly.
int video_cursor_row();
int video_cursor_column();
void set_video_cursor(int row, int column);
