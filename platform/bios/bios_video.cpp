// The video BIOS over the colour text memory: page 0 only, the cursor kept in
// the BIOS data area where a PC keeps it. Nothing is written outside the
// video memory, wherever the cursor stands.
//
// A full-width scroll moves no cells: the rows are a ring, each row's cells
// kept in whichever row of the video memory video_row_place names, and the
// rows that come in are kept as blanks in an attribute, not yet drawn; the
// glyphs a driver then writes along such a row from its first column are
// kept beside it. A kept row's cells are drawn when something reads or
// writes them, so that a text that scrolls on through the window draws only
// the rows still on the screen when someone looks. video_memory lays the
// rows out in order, drawn, before anything reads them.
#include "platform/bios/bios_video.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "platform/shared/short_copy.h"

uint8_t video_row_place[video_max_rows] = {};  // the video memory row holding each row's cells (counted from 0)
bool video_row_kept[video_max_rows] = {};      // the video memory row is kept as blanks and glyphs, not drawn
uint8_t kept_attribute[video_max_rows] = {};   // a kept row's attribute
uint8_t kept_length[video_max_rows] = {};      // its glyphs, from its first column on
uint8_t kept_glyphs[video_max_rows][video_columns] = {};

namespace {

bool rows_in_place = true;                      // video_row_place is the identity: the memory is laid out
uint8_t laid_out_copy[video_max_rows * video_columns * 2];  // the memory while its rows are put in order
uint8_t blank_row[video_columns * 2];           // a row of blanks in blank_row_attribute, copied to blank cells
int blank_row_attribute = -1;                   // -1 before the first

constexpr uint16_t cursor_column_offset = bios_cursor_column_offset;
constexpr uint16_t cursor_row_offset = bios_cursor_row_offset;
constexpr uint16_t screen_columns_offset = 0x004A;
constexpr uint16_t screen_last_row_offset = 0x0084;
constexpr uint8_t vga_active_information = 0x60;  // EGA information byte of an active VGA
constexpr uint8_t blank = ' ';
constexpr uint8_t light_grey = 7;
constexpr uint16_t cursor_shape = 0x0607;  // underline cursor, reported by function 03h
constexpr uint16_t character_height = 16;  // points, reported by function 1130h

constexpr uint8_t set_cursor = 0x02;
constexpr uint8_t read_cursor = 0x03;
constexpr uint8_t scroll_up = 0x06;
constexpr uint8_t write_character = 0x09;
constexpr uint8_t character_generator = 0x11;
constexpr uint8_t generator_information = 0x30;

constexpr size_t row_bytes = size_t(video_columns) * 2;


uint8_t* memory_row(int row) { return far_ptr(video_segment, uint16_t(row * row_bytes)); }

uint8_t* cell(int row, int column) {  // counted from 0
    return memory_row(video_row_place[row]) + column * 2;
}

// n glyphs written into the cells with the attribute.
void interleave(const uint8_t* glyphs, int n, uint8_t* cells, uint8_t attribute) {
    int i = 0;
#if defined(__SSE2__)
    // Blocks of sixteen; the last block overlaps the one before and writes
    // its cells again.
    const __m128i attributes = _mm_set1_epi8(char(attribute));
    auto store = [&](int at) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * at), _mm_unpacklo_epi8(block, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * at + 16), _mm_unpackhi_epi8(block, attributes));
    };
    if (n >= 16) {
        for (; i + 16 <= n; i += 16) store(i);
        if (i < n) store(n - 16);
        return;
    }
#endif
    for (; i < n; ++i) {
        cells[2 * i] = glyphs[i];
        cells[2 * i + 1] = attribute;
    }
}

// The row of blanks in the attribute.
const uint8_t* blanks_in(uint8_t attribute) {
    if (blank_row_attribute != attribute) {
        for (size_t at = 0; at < row_bytes; at += 2) {
            blank_row[at] = blank;
            blank_row[at + 1] = attribute;
        }
        blank_row_attribute = attribute;
    }
    return blank_row;
}

// Blanks with the attribute, copied from a row of them.
void blank_cells(uint8_t* cells, size_t bytes, uint8_t attribute) {
    blanks_in(attribute);
    size_t at = 0;
    for (; at + row_bytes <= bytes; at += row_bytes) std::memcpy(cells + at, blank_row, row_bytes);
    if (at < bytes) std::memcpy(cells + at, blank_row, bytes - at);
}

// The cells of a kept row written out.
void draw_kept_row(int place) {
    uint8_t* cells = memory_row(place);
    blank_cells(cells, row_bytes, kept_attribute[place]);
    interleave(kept_glyphs[place], kept_length[place], cells, kept_attribute[place]);
    video_row_kept[place] = false;
}

void keep_blank(int place, uint8_t attribute) {
    video_row_kept[place] = true;
    kept_attribute[place] = attribute;
    kept_length[place] = 0;
}

void draw_kept_rows() {
    for (int place = 0; place < video_max_rows; ++place)
        if (video_row_kept[place]) draw_kept_row(place);
}

void place_rows_in_order() {
    for (int row = 0; row < video_max_rows; ++row) video_row_place[row] = uint8_t(row);
    rows_in_place = true;
}

void lay_out_rows() {
    draw_kept_rows();
    if (rows_in_place) return;
    std::memcpy(laid_out_copy, memory_row(0), sizeof laid_out_copy);
    for (int row = 0; row < video_max_rows; ++row)
        if (video_row_place[row] != row)
            std::memcpy(memory_row(row), laid_out_copy + video_row_place[row] * row_bytes, row_bytes);
    place_rows_in_order();
}

bool held(int row, int column) {  // counted from 0
    return row >= 0 && row < video_max_rows && column >= 0 && column < video_columns;
}

uint8_t cursor_row() { return *far_ptr(bios_data_segment, cursor_row_offset); }
uint8_t cursor_column() { return *far_ptr(bios_data_segment, cursor_column_offset); }

void move_cursor(registers& r) {
    if (high_byte(r.bx) != 0) return;
    *far_ptr(bios_data_segment, cursor_row_offset) = high_byte(r.dx);
    *far_ptr(bios_data_segment, cursor_column_offset) = low_byte(r.dx);
    video_memory_changed();
}

void report_cursor(registers& r) {
    r.dx = make_word(cursor_row(), cursor_column());
    r.cx = cursor_shape;
}

// CX cells from the cursor on, row after row; the cursor does not move.
void write_cells(registers& r) {
    if (high_byte(r.bx) != 0) return;
    int row = cursor_row(), column = cursor_column();
    if (!held(row, column)) return;
    draw_kept_rows();
    int first = row * video_columns + column;
    int last = std::min<int>(first + r.cx, video_max_rows * video_columns);
    for (int at = first; at < last; ++at) {
        uint8_t* c = cell(at / video_columns, at % video_columns);
        c[0] = low_byte(r.ax);
        c[1] = low_byte(r.bx);
    }
    video_memory_changed();
}

// Whole rows top..bottom (counted from 0) move up by `lines`: the ring
// turns, and the rows that come in are blanked.
void turn_rows(int top, int bottom, int lines, uint8_t attribute) {
    if (lines == 1) {
        uint8_t first = video_row_place[top];
        std::memmove(video_row_place + top, video_row_place + top + 1, size_t(bottom - top));
        video_row_place[bottom] = first;
    } else {
        std::rotate(video_row_place + top, video_row_place + top + lines, video_row_place + bottom + 1);
    }
    rows_in_place = false;
    for (int row = bottom - lines + 1; row <= bottom; ++row) keep_blank(video_row_place[row], attribute);
    video_memory_changed();
}

// Rows top..bottom of columns left..right move up by AL rows (AL 0 blanks
// them all); the rows that come in are blanks with the attribute in BH.
void scroll_rectangle(registers& r) {
    int top = high_byte(r.cx), left = low_byte(r.cx);
    int bottom = std::min<int>(high_byte(r.dx), video_max_rows - 1);
    int right = std::min<int>(low_byte(r.dx), video_columns - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int lines = low_byte(r.ax);
    if (lines == 0 || lines > height) lines = height;
    size_t span = size_t(right - left + 1) * 2;
    if (left == 0 && right == video_columns - 1) return turn_rows(top, bottom, lines, high_byte(r.bx));
    lay_out_rows();
    for (int row = top; row <= bottom; ++row) {
        uint8_t* to = cell(row, left);
        if (row + lines <= bottom)
            std::memmove(to, cell(row + lines, left), span);
        else
            blank_cells(to, span, high_byte(r.bx));
    }
    video_memory_changed();
}

void report_rows(registers& r) {
    if (low_byte(r.ax) != generator_information) return;
    int rows = std::clamp<int>(display_rows(), video_min_rows, video_max_rows);
    set_low_byte(r.dx, uint8_t(rows - 1));
    r.cx = character_height;
}

void video_service(registers& r) {
    switch (high_byte(r.ax)) {
    case set_cursor: move_cursor(r); break;
    case read_cursor: report_cursor(r); break;
    case scroll_up: scroll_rectangle(r); break;
    case write_character: write_cells(r); break;
    case character_generator: report_rows(r); break;
    default: break;
    }
}

}  // namespace

void start_bios_video() {
    place_rows_in_order();
    std::fill(video_row_kept, video_row_kept + video_max_rows, false);
    blank_cells(memory_row(0), video_max_rows * row_bytes, light_grey);
    *far_ptr(bios_data_segment, cursor_row_offset) = 0;
    *far_ptr(bios_data_segment, cursor_column_offset) = 0;
    poke_word(bios_data_segment, screen_columns_offset, video_columns);
    *far_ptr(bios_data_segment, screen_last_row_offset) = video_min_rows - 1;
    *far_ptr(bios_data_segment, ega_information_offset) = vga_active_information;
    install_service(0x10, video_service);
}

const uint8_t* video_memory() {
    lay_out_rows();
    return memory_row(0);
}

uint8_t video_char(int row, int column) {
    return held(row - 1, column - 1) ? video_memory()[((row - 1) * video_columns + column - 1) * 2] : 0;
}

uint8_t video_attribute(int row, int column) {
    return held(row - 1, column - 1) ? video_memory()[((row - 1) * video_columns + column - 1) * 2 + 1] : 0;
}



void scroll_up_one_row(uint8_t last, uint8_t attribute) {
    // turn_rows of one row from the top, taken on its own: a line feed at
    // the window's bottom comes at every line.
    int bottom = std::min<int>(last, video_max_rows - 1);
    uint8_t first = video_row_place[0];
    std::memmove(video_row_place, video_row_place + 1, size_t(bottom));
    video_row_place[bottom] = first;
    rows_in_place = false;
    keep_blank(first, attribute);
    video_memory_changed();
}

void write_row_glyphs(int row, int column, const uint8_t* glyphs, int n, uint8_t attribute) {
    if (row < 1 || row > video_max_rows) return;
    int place = video_row_place[row - 1];
    if (video_row_kept[place] && kept_length[place] == column - 1 && kept_attribute[place] == attribute) {
        copy_short(kept_glyphs[place] + column - 1, glyphs, size_t(n));
        kept_length[place] = uint8_t(column - 1 + n);
        return;
    }
    if (video_row_kept[place]) draw_kept_row(place);
    interleave(glyphs, n, memory_row(place) + (column - 1) * 2, attribute);
}

void set_video_cursor(int row, int column) {
    *far_ptr(bios_data_segment, cursor_row_offset) = uint8_t(row - 1);
    *far_ptr(bios_data_segment, cursor_column_offset) = uint8_t(column - 1);
    video_memory_changed();
}
