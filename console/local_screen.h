// The local screen: the standard text output drawn through the video BIOS
// into an output window (row 1 to window_bottom, columns 1 to 80) that
// scrolls. Rows and columns count from 1. The bell goes to the standard
// output device instead.
#pragma once

#include <cstdint>

#include "system/text_output.h"

void console_init();
void set_window_bottom(uint8_t row);
void full_window();
void goto_xy(uint8_t column, uint8_t row);
uint8_t where_x();
void scroll_window();
int16_t console_write(text_output_buffer& buffer);  // always 0

uint8_t screen_rows_now();    // screen_rows
uint8_t window_bottom_now();  // window_bottom

void reset_local_screen();
