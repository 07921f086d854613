// The standard text output drawn into a scrolling window of the video
// memory. The BIOS cursor is the one record of where output stands: it is
// read at the start of every write and set again before the write returns.
// A write goes straight to the video memory and the BIOS's cursor record, as
// the BIOS's own functions would put them (nothing can look at the cursor
// between two characters of a write), a run of glyphs along a row at a time
// in one copy, and the window scrolls the video memory as the BIOS's scroll
// would; goto_xy and where_x go through the video BIOS.
#include "console/local_screen.h"

#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bios/bios_video.h"
#include "platform/host_services.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "platform/shared/control_codes.h"
#include "platform/shared/short_copy.h"
#include "system/byte_scan.h"
#include "system/dos_services.h"

namespace {

uint8_t screen_rows = 25;        // text rows of the screen, from the video BIOS at start-up
uint8_t window_bottom = 25;      // last row of the output window (rows 1 to window_bottom)
bool probe_rows = true;          // console_init may ask the video BIOS for the row count
bool bell_channel_open = false;  // the bell's own output on the standard output device

constexpr uint8_t text_attribute = 7;  // light grey on black, for text and scrolled-in rows
constexpr uint8_t last_column = 80;
constexpr uint8_t tab_stop_mask = 7;


constexpr uint8_t video_interrupt = 0x10;
constexpr uint16_t set_cursor_request = 0x0200;
constexpr uint16_t read_cursor_request = 0x0300;
constexpr uint16_t character_generator_request = 0x1130;
constexpr uint8_t ega_inactive_bit = 0x08;  // EGA information byte: an EGA that is not the display
constexpr uint16_t dos_write = 0x4000;
constexpr uint16_t standard_output_handle = 1;
constexpr int disk_write_error = 101;  // the run-time error of a write that took fewer bytes

struct position {
    int row;
    int column;
};

position read_cursor() {
    registers r;
    r.ax = read_cursor_request;
    software_interrupt(video_interrupt, r);
    return {high_byte(r.dx) + 1, low_byte(r.dx) + 1};
}

void set_cursor(int row, int column) {
    registers r;
    r.ax = set_cursor_request;
    r.dx = make_word(uint8_t(row - 1), uint8_t(column - 1));
    software_interrupt(video_interrupt, r);
}

// The bytes that move the cursor instead of showing a glyph, as bits.
constexpr uint32_t cursor_moves =
    1u << bell | 1u << backspace | 1u << tab | 1u << line_feed | 1u << carriage_return;

bool moves_the_cursor(uint8_t c) { return c <= carriage_return && ((cursor_moves >> c) & 1) != 0; }

// How many of the n bytes, from the first, are glyphs: every byte but the
// bell, backspace, tab, line feed and carriage return (the other controls
// are glyphs too).
int glyph_run(const uint8_t* bytes, int n) {
    constexpr uint8_t first_not_move = carriage_return + 1;
    int i = first_byte_below(bytes, n, first_not_move);
    while (i < n && !moves_the_cursor(bytes[i])) i += 1 + first_byte_below(bytes + i + 1, n - i - 1, first_not_move);
    return i;
}

// glyph_run of the n bytes, copied to `to` (room for n) as they are found:
// whole blocks of sixteen, so that bytes after the run may be written too.
int copy_glyph_run(const uint8_t* bytes, int n, uint8_t* to) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i thirteen = _mm_set1_epi8(carriage_return);
        auto first_move = [&](int at) {  // where the first move among the block's bytes stands, or -1
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), block);
            unsigned low = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, thirteen), block)));
            for (; low != 0; low &= low - 1)
                if (moves_the_cursor(bytes[at + std::countr_zero(low)])) return at + std::countr_zero(low);
            return -1;
        };
        int i = 0;
        for (; i + 16 <= n; i += 16)
            if (int end = first_move(i); end >= 0) return end;
        if (i == n) return n;
        int end = first_move(n - 16);  // overlaps bytes already passed, which hold no move
        return end >= 0 ? end : n;
    }
#endif
    int run = glyph_run(bytes, n);
    std::memcpy(to, bytes, size_t(run));
    return run;
}

// A write the device refuses, or takes only in part, ends the program with
// the error as its exit code.
void ring_bell() {
    if (!bell_channel_open) return;
    far_pointer area = program_data("bell_channel", 1);
    *far_ptr(area) = bell;
    registers r;
    r.ax = dos_write;
    r.bx = standard_output_handle;
    r.cx = 1;
    r.ds = area.segment;
    r.dx = area.offset;
    dos_intr(r);
    if (carry_set(r)) {
        log_for_sysop("The standard output device refused the bell: exit " + std::to_string(r.ax));
        end_program(r.ax);
    }
    if (r.ax < 1) end_program(disk_write_error);
}

void line_feed_at(position& at) {
    if (at.row >= window_bottom) {
        scroll_window();
        at.row = window_bottom;
    } else {
        ++at.row;
    }
}

// The glyphs that lead the n bytes, as many as the cursor's row has room
// for, written from the cursor on; the cursor moves past them, and from
// column 80 to the next row. Returns how many (at least one: the first byte
// is a glyph).
int show_glyphs(const uint8_t* bytes, int n, position& at) {
    int room = last_column - at.column + 1;
    int run = glyph_run(bytes, n < room ? n : room);
    write_row_glyphs(at.row, at.column, bytes, run, text_attribute);
    at.column += run;
    if (at.column > last_column) {
        at.column = 1;
        line_feed_at(at);
    }
    return run;
}

void move(uint8_t c, position& at) {
    switch (c) {
    case backspace:
        if (at.column > 1) --at.column;
        break;
    case tab:
        // A tab in column 80 would reach 88; it stays on the screen.
        at.column = ((at.column + 8) & ~tab_stop_mask);
        if (at.column > last_column) at.column = last_column;
        break;
    case line_feed: line_feed_at(at); break;
    case carriage_return: at.column = 1; break;
    default: break;
    }
}

// Most writes are a line along the cursor's row: glyphs that end before its
// column 80, then perhaps a carriage return and a line feed. They are
// written as the steps below would write them; false, when the text is not
// such a line, after which the steps take it whole (writing again what the
// glyphs left, the same cells). A plain text is glyphs before its end, with
// no need to look.
bool write_line_along_row(const uint8_t* bytes, int fill, bool plain) {
    int row = video_cursor_row(), column = video_cursor_column();
    bool ends_line = fill >= 2 && bytes[fill - 2] == carriage_return && bytes[fill - 1] == line_feed;
    int glyphs = ends_line ? fill - 2 : fill;
    if (row > window_bottom || row > video_max_rows || glyphs > last_column - column) return false;
    if (uint8_t* room = glyphs > 0 ? kept_row_room(row, column, text_attribute) : nullptr) {
        // Glyphs copied beyond a move are not counted: the steps write them.
        if (plain)
            copy_short(room, bytes, size_t(glyphs));
        else if (copy_glyph_run(bytes, glyphs, room) != glyphs)
            return false;
        kept_row_grew(row, glyphs);
    } else if (glyphs > 0) {
        if (glyph_run(bytes, glyphs) != glyphs) return false;
        write_row_glyphs(row, column, bytes, glyphs, text_attribute);
    }
    position at = {row, column + glyphs};
    if (ends_line) {
        at.column = 1;
        line_feed_at(at);
    }
    set_video_cursor(at.row, at.column);
    host_console_copy(bytes, fill);
    return true;
}

// The bytes one after the other, as the BIOS calls would take them.
void write_in_steps(const uint8_t* bytes, int fill) {
    // A cursor put outside the window by other means comes back onto it, so
    // that nothing is written outside the screen.
    position read = {video_cursor_row(), video_cursor_column()};
    position at = read;
    if (at.column > last_column) at.column = last_column;
    if (at.row > window_bottom) at.row = window_bottom;
    if (at.row != read.row || at.column != read.column) set_video_cursor(at.row, at.column);
    int shown_from = 0;  // first byte not yet copied to the host
    for (int i = 0; i < fill;) {
        uint8_t c = bytes[i];
        if (!moves_the_cursor(c)) {
            i += show_glyphs(bytes + i, fill - i, at);
            continue;
        }
        if (c == bell) {
            // The bell reaches the host through the device, not the copy.
            host_console_copy(bytes + shown_from, i - shown_from);
            shown_from = i + 1;
            ring_bell();
        } else {
            move(c, at);
        }
        ++i;
    }
    set_video_cursor(at.row, at.column);
    host_console_copy(bytes + shown_from, fill - shown_from);
}

}  // namespace

void console_init() {
    if (!environment_value("OVCRT").empty()) probe_rows = false;
    if (probe_rows && (*far_ptr(bios_data_segment, ega_information_offset) & ega_inactive_bit) == 0) {
        registers r;
        r.ax = character_generator_request;
        r.bx = 0;
        r.dx = uint8_t(screen_rows - 1);
        software_interrupt(video_interrupt, r);
        screen_rows = uint8_t(low_byte(r.dx) + 1);
    }
    full_window();
    bind_text_output(console_write, console_write);
    bell_channel_open = true;
}

void set_window_bottom(uint8_t row) { window_bottom = row; }

void full_window() { window_bottom = screen_rows; }

void goto_xy(uint8_t column, uint8_t row) { set_cursor(row, column); }

uint8_t where_x() { return uint8_t(read_cursor().column); }

void scroll_window() { scroll_up_one_row(uint8_t(window_bottom - 1), text_attribute); }

int16_t console_write(text_output_buffer& buffer) {
    if (buffer.fill > 0 && !write_line_along_row(buffer.data, buffer.fill, buffer.plain))
        write_in_steps(buffer.data, buffer.fill);
    buffer.fill = 0;
    return 0;
}

uint8_t screen_rows_now() { return screen_rows; }
uint8_t window_bottom_now() { return window_bottom; }

void reset_local_screen() {
    screen_rows = 25;
    window_bottom = 25;
    probe_rows = true;
    bell_channel_open = false;
}
