// Model-memory copies with the one-mebibyte wrap.
#include "platform/dos/dos_transfer.h"

#include <cstring>

namespace {

// FFFF:0010 comes to 0x100000 and wraps to 0.
size_t linear_address(far_pointer p) { return (size_t(p.segment) * 16 + p.offset) % memory_bytes; }

// How many bytes from the address lie before the wrap.
size_t before_wrap(far_pointer p, size_t count) {
    size_t room = memory_bytes - linear_address(p);
    return count < room ? count : room;
}

}  // namespace

// The copy runs on linearly past the end of a segment and wraps at most once, so count must not
// exceed memory_bytes.
void copy_to_model(far_pointer to, const uint8_t* from, size_t count) {
    size_t first = before_wrap(to, count);
    if (first > 0) std::memcpy(far_ptr(to), from, first);
    if (count > first) std::memcpy(far_ptr(0, 0), from + first, count - first);
}

void copy_from_model(uint8_t* to, far_pointer from, size_t count) {
    size_t first = before_wrap(from, count);
    if (first > 0) std::memcpy(to, far_ptr(from), first);
    if (count > first) std::memcpy(to + first, far_ptr(0, 0), count - first);
}

// Stops at the zero byte or after max_chars, without telling which. Each index is wrapped on its
// own, so text may straddle the end of memory.
std::string model_zero_text(far_pointer at, size_t max_chars) {
    std::string text;
    size_t linear = linear_address(at);
    const uint8_t* memory = far_ptr(0, 0);
    for (size_t i = 0; i < max_chars; ++i) {
        uint8_t c = memory[(linear + i) % memory_bytes];
        if (c == 0) break;
        text.push_back(char(c));
    }
    return text;
}
