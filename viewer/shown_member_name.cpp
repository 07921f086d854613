// shown_member_name.
#include "viewer/shown_member_name.h"

namespace {

constexpr uint8_t first_printable = 32;
constexpr uint8_t delete_code = 127;
constexpr uint8_t stand_in = '?';

}  // namespace

text12 shown_member_name(const text12& name) {
    text12 shown = name;
    for (int i = 1; i <= shown.length; ++i) {
        uint8_t c = shown.at(i);
        if (c < first_printable || c == delete_code) shown.set(i, stand_in);
    }
    return shown;
}
