// shown_member_name.
#include "viewer/shown_member_name.h"

#include "platform/shared/control_codes.h"

namespace {

constexpr uint8_t first_printable = 32;
constexpr uint8_t stand_in = '?';

}  // namespace

// Replaces byte for byte in a copy, so the length and the padded columns stay the same: bytes 65,
// 27, 66 show as "A?B".
text12 shown_member_name(const text12& name) {
    text12 shown = name;
    for (int i = 0; i < shown.length; ++i) {
        uint8_t c = shown.chars[i];
        if (c < first_printable || c == delete_char) shown.chars[i] = stand_in;
    }
    return shown;
}
