// Door output: the local screen and the caller's line, line pacing and
// counting, the local key poll, and the carrier and time-limit supervision.
#include "door/door_output.h"

#include <algorithm>
#include <cstdint>

#include "console/local_keyboard.h"
#include "system/text_output.h"
#include "door/door_state.h"
#include "door/serial_port.h"
#include "platform/host_services.h"
#include "platform/machine/interrupts.h"
#include "system/text_helpers.h"

namespace {

// The time limit counts whole minutes of the clock from the start minute, run
// on by real elapsed time: the wall clock is read once, at the start, and
// the monotonic clock from then on, so that a step of the wall clock (NTP, a
// sysop's date, a change of summer time) neither ends nor lengthens a visit.
constexpr int64_t ms_per_minute = 60000;
int32_t start_ms_into_minute = 0;  // how far into start_minute the door started
int64_t counted_from_ms = 0;       // the monotonic clock at that moment
int32_t minutes_counted = 0;       // whole minutes since the start minute, as last counted

// Whole minutes since the start minute: never fewer than last counted.
int32_t minutes_since_start() {
    int64_t elapsed = host_monotonic_ms() - counted_from_ms;
    int64_t minutes = (start_ms_into_minute + elapsed) / ms_per_minute;
    if (minutes > minutes_counted) minutes_counted = int32_t(std::min<int64_t>(minutes, INT32_MAX));
    return minutes_counted;
}

// A local key pressed during output: Ctrl-K cancels pending output, the abort
// marker is never typed, anything else waits in the type-ahead buffer. A key
// that finds the buffer full is dropped, so the buffer is never overrun.
void take_local_key(uint8_t key) {
    if (key == ctrl_k) {
        disable_interrupts();
        flush_door();
        enable_interrupts();
        return;
    }
    if (key == abort_marker) return;
    // A flush from the serial interrupt must not fall between raising the
    // length and storing the key.
    disable_interrupts();
    type_ahead.append(key);
    enable_interrupts();
}

// newline's steps after the line end is shown: the line counted, one local
// key taken.
void after_line_end() {
    count_line();
    if (key_pressed()) take_local_key(read_key());
}

constexpr std::string_view line_end = "\r\n";

// With no port open a line handed over with its end, the line no longer
// than 255 (so that display would cut none of its parts), is written with
// its end as one. False, with nothing done, otherwise.
bool wrote_whole_line(std::string_view line_and_end, bool plain = false) {
    if (!local_only() || !line_and_end.ends_with(line_end) || line_and_end.size() - line_end.size() > 255)
        return false;
    if (plain && line_and_end.size() <= size_t(text_output_size))
        write_plain_text(line_and_end);
    else
        write_text(line_and_end);
    check_hangup();
    after_line_end();
    return true;
}

}  // namespace

void display(std::string_view text) {
    text = cut_text(text, 255);
    write_text(text);
    check_hangup();
    if (local_only()) return;
    serial_write(text);
    check_carrier();
}

// With no port open display only writes the text locally and looks for a
// hang-up, and newline's wait returns at once: nothing between the texts of
// a line would see the screen or the flag, so a line and its end may reach
// the screen in one write, with the hang-up looked for once after it. With
// a port open each text is its own display, queued and followed by its
// carrier test.
void display_line(std::string_view text) {
    if (!local_only()) {
        display(text);
        newline();
        return;
    }
    write_text(cut_text(text, 255));
    write_text("\r\n");
    check_hangup();
    after_line_end();
}

void display_line_ended(std::string_view line_and_end, bool plain) {
    if (!wrote_whole_line(line_and_end, plain)) display_line_in_parts(line_and_end, {});
}

void display_line_in_parts(std::string_view line_and_end, std::initializer_list<int16_t> lengths) {
    if (wrote_whole_line(line_and_end)) return;
    std::string_view line = line_and_end;
    if (line.ends_with(line_end)) line.remove_suffix(line_end.size());
    for (int16_t length : lengths) {
        size_t part = std::min(size_t(std::max<int16_t>(length, 0)), line.size());
        display(line.substr(0, part));
        line.remove_prefix(part);
    }
    display(line);
    newline();
}

void newline() {
    wait_transmit_low();
    display("\r\n");
    after_line_end();
}

void display_char(uint8_t c) {
    char one = char(c);
    display(std::string_view(&one, 1));
}

void display_spaces(int16_t n) {
    for (; n > 0; --n) display_char(' ');
}

void display_line_if(std::string_view text, bool flag) {
    if (flag) display_line(text);
}

void check_carrier() {
    if (!carrier_present() && !aborted) {
        // The flag first, so that the message's own display does not report again.
        abort_visit();
        display_line("\r\nCarrier lost!");
    }
}

void check_time_limit() {
    check_hangup();
    minutes_left = minutes_left_now();
    if (minutes_left <= 0) {
        display_line("\r\nTime limit exceeded!");
        abort_visit();
    }
}

int16_t minutes_left_now() {
    // time_limit + start_minute - the minute now; the minute now runs on past
    // midnight and on for weeks, so the difference is taken in 32 bits and
    // held within 16 (a visit of 23 days must not wrap round to time left).
    int32_t left = int32_t(time_limit) - minutes_since_start();
    return int16_t(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX));
}

void start_time_limit() {
    int32_t now_ms = time_of_day_ms();
    counted_from_ms = host_monotonic_ms();
    start_minute = int16_t(now_ms / ms_per_minute);
    start_ms_into_minute = int32_t(now_ms % ms_per_minute);
    minutes_counted = 0;
    host_minutes_begin_at(counted_from_ms - start_ms_into_minute);
}

void display_time_left() {
    check_time_limit();
    text80 text("(");
    text.append(int_text(minutes_left));
    text.append(" left) ");
    display(text);
}

void door_start() {
    clear_serial_rings();
    start_time_limit();
    type_ahead.clear();
}

void check_hangup() {
    if (hangup_requested() && !aborted) abort_visit();
}

bool check_visit_ended() {
    check_hangup();
    if (local_only()) return aborted;
    look_at_line();  // the carrier as the line has it now, not at the last interrupt point
    check_carrier();
    return aborted;
}
