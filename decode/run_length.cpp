// unpack_rle.
#include "decode/run_length.h"

#include "text/text_filter.h"

namespace {

bool marker_seen = false;    // the last value was the repeat marker
int16_t previous_value = 0;  // the last value passed on in normal mode; never reset by a view

}  // namespace

void unpack_rle(int16_t v) {
    if (!marker_seen) {
        if (v == repeat_marker) {
            marker_seen = true;
            return;
        }
        previous_value = v;
        emit(v);
        return;
    }
    marker_seen = false;
    if (v == 0) {
        emit(repeat_marker);
        return;
    }
    for (int16_t n = int16_t(v - 1); n > 0; --n) emit(previous_value);
}

void start_run_length() { marker_seen = false; }

void reset_run_length() {
    marker_seen = false;
    previous_value = 0;
}
