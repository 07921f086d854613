// The text filter: every decoded value enters through emit, which gathers
// printable bytes into lines, shows each line at its line feed, pages with
// the More check, refuses members that do not look like text and enforces the
// caller's limit on viewed lines.
#pragma once

#include <cstdint>

#include "door/door_state.h"
#include "platform/shared/control_codes.h"
#include "system/byte_scan.h"
#include "system/counted_string.h"
#include "text/last_ten_bytes.h"

constexpr int16_t line_buffer_limit = 200;  // longest line held before it is shown
constexpr int16_t control_limit = 50;       // control characters a text may have

// The characters of the current output line not yet shown.
extern counted_string<line_buffer_limit> line_buffer;
// Control characters dropped so far in the current member (stops at 50).
extern int16_t control_count;
// Set when the filter has ended the member's output (Ctrl-Z, a stop at the
// page check, the viewed-lines limit, refusal as non-text); cleared when a
// member starts. From then on emit drops every value: what the decoder still
// holds (the rest of a string, a run, the codes already read) is never shown.
extern bool text_stopped;

// emit for every value but a line character that finds room in the line.
void emit_other(int16_t b);

// Backspace, tab and 32 to 255: the bytes a line is made of.
inline bool is_line_character(int16_t b) {
    constexpr int16_t first_printable = 32, last_byte = 255;
    return (b >= first_printable && b <= last_byte) || b == backspace || b == tab;
}

// One decoded value: a byte 0 to 255; anything above 255 counts as control.
// Line characters are nearly every byte of a text, so their common case is
// inline.
inline void emit(int16_t b) {
    if (is_line_character(b) && line_buffer.length < line_buffer_limit && !text_stopped) {
        if (line_counter < counter_suppress) line_buffer.chars[line_buffer.length++] = uint8_t(b);
        return;
    }
    emit_other(b);
}

// How many of the n bytes, from the first, are line characters. Inline:
// every line of a text is scanned so.
inline int line_character_run(const uint8_t* bytes, int n) {
    constexpr uint8_t first_printable = 32;
    int i = first_byte_below(bytes, n, first_printable);
    while (i < n && (bytes[i] == backspace || bytes[i] == tab))
        i += 1 + first_byte_below(bytes + i + 1, n - i - 1, first_printable);
    return i;
}
// emit of the leading line characters of bytes, as many as the line has room
// for, taken whole; returns how many it took (0 up to n). The first byte not
// taken is for emit. Once the output has stopped all n are taken and dropped.
int16_t emit_text_run(const uint8_t* bytes, int16_t n);
// emit of each of the n bytes in turn, the runs of line characters among them
// taken whole. For decoders whose output is already counted against the
// member stream (member_remaining is read at a refusal and a stop).
void emit_run(const uint8_t* bytes, int n);
// emit_run up to and with the byte whose emit set the aborted flag or
// stopped the member's output; returns how many bytes it took (n when none
// of them did).
int emit_run_until_ended(const uint8_t* bytes, int n);
// emit of the value n times.
void emit_repeat(int16_t b, int n);
// Shows line_buffer without ending the line, then empties it.
void flush_line();
// newline, "This is not a text file!", and the member's rest skipped.
void refuse_non_text();
// A member's view begins: line buffer and control count emptied.
void start_member_text();
// A member's view ends: the partial last line (text after the last line feed)
// is shown when the member simply ran out, and not when its output was stopped.
void finish_member_text();

void reset_text_filter();
