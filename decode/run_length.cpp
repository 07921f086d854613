// unpack_rle.
#include "decode/run_length.h"

#include <cstring>

#include "door/door_state.h"
#include "text/text_filter.h"

namespace {

bool marker_seen = false;    // the last value was the repeat marker
int16_t previous_value = 0;  // the last value passed on in normal mode; never reset by a view

// The value after the marker: a run of the previous value, or the literal marker.
void complete_marker(int16_t v) {
    marker_seen = false;
    if (v == 0)
        emit(repeat_marker);
    else
        emit_repeat(previous_value, v - 1);
}

// How many of the n bytes come before the first marker.
int before_marker(const uint8_t* bytes, int n) {
    const void* marker = std::memchr(bytes, repeat_marker, size_t(n));
    return marker ? int(static_cast<const uint8_t*>(marker) - bytes) : n;
}

}  // namespace

void unpack_rle(int16_t v) {
    if (marker_seen) {
        complete_marker(v);
        return;
    }
    if (v == repeat_marker) {
        marker_seen = true;
        return;
    }
    previous_value = v;
    emit(v);
}

int unpack_rle_run_until_ended(const uint8_t* bytes, int n) {
    bool was_aborted = aborted, was_stopped = text_stopped;
    auto ended = [&] { return (aborted && !was_aborted) || (text_stopped && !was_stopped); };
    int at = 0;
    while (at < n) {
        if (marker_seen) {
            complete_marker(bytes[at++]);
            if (ended()) return at;
            continue;
        }
        int literals = before_marker(bytes + at, n - at);
        if (literals > 0) {
            int taken = emit_run_until_ended(bytes + at, literals);
            previous_value = bytes[at + taken - 1];
            at += taken;
            if (taken < literals || ended()) return at;
        }
        if (at < n) {
            marker_seen = true;
            ++at;
        }
    }
    return n;
}

void unpack_rle_run(const uint8_t* bytes, int n) {
    for (int at = 0; at < n;) at += unpack_rle_run_until_ended(bytes + at, n - at);
}

int16_t unpack_rle_text_run(const uint8_t* bytes, int16_t n) {
    if (marker_seen || n <= 0) return 0;
    int16_t room = int16_t(line_buffer_limit - line_buffer.length);
    int16_t limit = n < room ? n : room;
    int16_t run = int16_t(before_marker(bytes, line_character_run(bytes, limit)));
    if (run == 0) return 0;
    previous_value = bytes[run - 1];
    return emit_text_run(bytes, run);
}

void start_run_length() { marker_seen = false; }

void reset_run_length() {
    marker_seen = false;
    previous_value = 0;
}
