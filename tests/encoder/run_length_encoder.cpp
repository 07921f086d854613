// pack_runs.
#include "tests/encoder/run_length_encoder.h"

#include <cstddef>

namespace {

constexpr unsigned char repeat_marker = 0x90;
constexpr size_t longest_run = 255;
constexpr size_t shortest_packed_run = 3;  // two bytes are no longer than their pair

}  // namespace

std::string pack_runs(std::string_view data) {
    std::string out;
    size_t i = 0;
    while (i < data.size()) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == repeat_marker) {
            // 0x90 0x00 does not become the previous value, so a run of
            // markers is written marker by marker.
            out += char(repeat_marker);
            out += '\0';
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < data.size() && run < longest_run && data[i + run] == data[i]) ++run;
        if (run >= shortest_packed_run) {
            out += char(b);
            out += char(repeat_marker);
            out += char(run);
            i += run;
        } else {
            out += char(b);
            ++i;
        }
    }
    return out;
}
