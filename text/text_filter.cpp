// emit and the line it gathers.
#include "text/text_filter.h"

#include <cstring>

#include "archive/member_stream.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "platform/shared/control_codes.h"
#include "system/byte_scan.h"
#include "text/pager.h"

counted_string<line_buffer_limit> line_buffer;
int16_t control_count = 0;
bool text_stopped = false;

namespace {

constexpr uint8_t first_printable = 32;

void stop_member() {
    text_stopped = true;
    skip_member_rest();
}

// The line feed: the line shown (handed over with its carriage return and
// line feed when `with_end`; `plain` when it has no backspace or tab) and
// counted, then the page check.
void end_line_of(std::string_view line, bool with_end = false, bool plain = false) {
    if (line_counter < counter_suppress) {
        if (with_end)
            display_line_ended(line, plain);
        else
            display_line(line);
        line_buffer.clear();
        lines_left = int16_t(lines_left - 1);
        if (lines_left < 1 && !aborted) {
            newline();
            display_line("You've seen enough.  Please download this file if you want to see more.");
            abort_visit();
        }
    }
    if (check_more() || aborted) stop_member();
}

// The held line, with the end newline shows after it, so that it and its
// end go out together.
void end_line() {
    uint8_t line[line_buffer_limit + 2];
    std::memcpy(line, line_buffer.chars, size_t(line_buffer.length));
    line[line_buffer.length] = carriage_return;
    line[line_buffer.length + 1] = line_feed;
    end_line_of(std::string_view(reinterpret_cast<const char*>(line), size_t(line_buffer.length + 2)), true);
}

void add_character(int16_t b) {
    if (line_buffer.length == line_buffer_limit) {
        flush_line();
        if (above_last_ten()) {
            refuse_non_text();
            return;
        }
    }
    if (line_counter < counter_suppress) line_buffer.append(uint8_t(b));
}

void count_control() {
    if (control_count < control_limit)
        ++control_count;
    else if (above_last_ten())
        refuse_non_text();
}

// After `shown` line characters at the start of the bytes (fewer than the
// line holds), the end of a whole line: a line feed, or a carriage return
// and a line feed. Returns how many bytes the line and its end take, 0 when
// no such end follows.
int whole_line_end(const uint8_t* bytes, int n, int shown) {
    if (shown == line_buffer_limit || shown == n) return 0;
    if (bytes[shown] == line_feed) return shown + 1;
    if (bytes[shown] == carriage_return && shown + 1 < n && bytes[shown + 1] == line_feed) return shown + 2;
    return 0;
}

// The line characters taken into the line, held while lines are shown.
void hold_text(const uint8_t* bytes, int16_t taken) {
    if (line_counter < counter_suppress) {
        std::memcpy(line_buffer.chars + line_buffer.length, bytes, size_t(taken));
        line_buffer.length = int16_t(line_buffer.length + taken);
    }
}

}  // namespace

void emit_other(int16_t b) {
    if (text_stopped) return;  // the decoder runs down; nothing more is shown
    if (is_line_character(b)) {
        add_character(b);
    } else if (b == line_feed) {
        end_line();
    } else if (b == carriage_return) {
        // ignored: CR LF lines show no trace of the CR
    } else if (b == ctrl_z) {
        flush_line();
        stop_member();
    } else {
        count_control();
    }
}

int16_t emit_text_run(const uint8_t* bytes, int16_t n) {
    if (text_stopped) return n;
    int16_t room = int16_t(line_buffer_limit - line_buffer.length);
    int16_t taken = int16_t(line_character_run(bytes, n < room ? n : room));
    hold_text(bytes, taken);
    return taken;
}

int emit_run_until_ended(const uint8_t* bytes, int n) {
    bool was_aborted = aborted, was_stopped = text_stopped;
    int at = 0;
    while (at < n) {
        // A run taken whole is at most one line's room; the byte after it is
        // one for emit, and only emit can set the flag or stop the output.
        // (A line's end, the line feed after the carriage return, is no run.)
        if (line_buffer.empty() && !text_stopped) {
            int16_t part = int16_t(n - at < line_buffer_limit ? n - at : line_buffer_limit);
            int16_t first_control = int16_t(first_byte_below(bytes + at, part, first_printable));
            int16_t shown = first_control < part && (bytes[at + first_control] == backspace || bytes[at + first_control] == tab)
                                ? int16_t(line_character_run(bytes + at, part))
                                : first_control;
            if (int taken = whole_line_end(bytes + at, n - at, shown)) {
                // A whole line (an empty one too) shows from where it stands,
                // as emit of its bytes would show it; ended by a carriage
                // return and a line feed, it stands with the very end newline
                // shows.
                bool with_end = taken == shown + 2;
                end_line_of(std::string_view(reinterpret_cast<const char*>(bytes + at), size_t(with_end ? taken : shown)),
                            with_end, shown == first_control);
                at += taken;
                if ((aborted && !was_aborted) || (text_stopped && !was_stopped)) return at;
                continue;
            }
            if (shown > 0) {
                hold_text(bytes + at, shown);
                at += shown;
                if (shown == part) continue;
            }
        } else if (is_line_character(bytes[at])) {
            int16_t part = int16_t(n - at < line_buffer_limit ? n - at : line_buffer_limit);
            int16_t taken = emit_text_run(bytes + at, part);
            at += taken;
            if (taken == part) continue;
        }
        emit(bytes[at++]);
        if ((aborted && !was_aborted) || (text_stopped && !was_stopped)) return at;
    }
    return n;
}

void emit_run(const uint8_t* bytes, int n) {
    for (int at = 0; at < n;) at += emit_run_until_ended(bytes + at, n - at);
}

void emit_repeat(int16_t b, int n) {
    if (!is_line_character(b)) {
        for (; n > 0 && !text_stopped; --n) emit_other(b);
        return;
    }
    while (n > 0 && !text_stopped) {
        int16_t room = int16_t(line_buffer_limit - line_buffer.length);
        if (room == 0) {
            emit_other(b);  // the full line is shown first
            --n;
            continue;
        }
        int16_t taken = int16_t(n < room ? n : room);
        if (line_counter < counter_suppress) {
            std::memset(line_buffer.chars + line_buffer.length, b, size_t(taken));
            line_buffer.length = int16_t(line_buffer.length + taken);
        }
        n -= taken;
    }
}

void flush_line() {
    display(line_buffer);
    line_buffer.clear();
}

void refuse_non_text() {
    newline();
    display_line("This is not a text file!");
    stop_member();
}

void start_member_text() {
    control_count = 0;
    line_buffer.clear();
    text_stopped = false;
}

void finish_member_text() {
    if (!text_stopped && !aborted && !archive_stopped && line_counter < counter_suppress &&
        !line_buffer.empty())
        flush_line();
}

void reset_text_filter() {
    line_buffer = counted_string<line_buffer_limit>();
    control_count = 0;
    text_stopped = false;
}
