// Number-to-text conversions, the digits-only number reader, the parts of a
// DOS path, upper-casing, blank filling and the minute of the day.
#include "system/text_helpers.h"

#include <time.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/host_services.h"

namespace {

constexpr int digits_text_max = 128;     // the number reader looks at no more
constexpr int number_text_max = 8;       // int_text, long_text, word_text
constexpr int real_text_max = 20;
constexpr int real_decimals_max = 20;    // more could never show in 20 characters
constexpr int path_text_max = 50;        // extension_of and display_name
constexpr int pad_text_max = 80;
constexpr int minutes_per_hour = 60;
constexpr uint8_t first_letter_code = 'A';  // display_name: drive-style paths start here or above

constexpr int64_t ns_per_second = 1000000000;
constexpr int seconds_per_minute = 60;
constexpr int32_t ms_per_minute = 60000;
int64_t known_second_ns = INT64_MIN / 2;  // the start of the second time_of_day_ms last worked out
int32_t known_second_ms = 0;              // and its milliseconds since midnight

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <typename Integer>
counted_string<number_text_max> decimal_text(Integer value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string_view(digits, size_t(result.ptr - digits));
}

bool separates_directory(char c) { return c == '\\' || c == ':'; }

}  // namespace

counted_string<20> real_text(double value, int16_t width, int16_t decimals) {
    int places = decimals < 0 ? 0 : (decimals > real_decimals_max ? real_decimals_max : decimals);
    // Large enough for every finite double in fixed point with the decimals kept.
    char fixed[400];
    size_t length = 0;
    if (places == 0 && value > -9e18 && value < 9e18 && value == double(int64_t(value))) {
        // A whole number with no decimals, as every size in a listing is:
        // the same digits without the floating-point formatter.
        length = size_t(std::to_chars(fixed, fixed + sizeof fixed, int64_t(value)).ptr - fixed);
    } else {
        int n = std::snprintf(fixed, sizeof fixed, "%.*f", places, value);
        if (n < 0) n = 0;
        length = size_t(n) < sizeof fixed ? size_t(n) : sizeof fixed - 1;
    }

    counted_string<real_text_max> text;
    int blanks = width - int(length);
    if (blanks > 0) {
        text.length = int16_t(blanks < real_text_max ? blanks : real_text_max);
        std::memset(text.chars, ' ', size_t(text.length));
    }
    text.append(std::string_view(fixed, length));
    return text;
}

int32_t digits_value(std::string_view text) {
    constexpr int64_t largest = 2147483647;
    int64_t value = 0;
    bool any_digit = false;
    for (char c : cut_text(text, digits_text_max)) {
        if (!is_digit(c)) continue;
        any_digit = true;
        value = value * 10 + (c - '0');
        if (value > largest) return 0;
    }
    return any_digit ? int32_t(value) : 0;
}

int16_t digits_int(std::string_view text) { return int16_t(uint16_t(uint32_t(digits_value(text)) & 0xFFFF)); }

uint16_t digits_word(std::string_view text) { return uint16_t(uint32_t(digits_value(text)) & 0xFFFF); }

counted_string<8> int_text(int16_t value) { return decimal_text(value); }
counted_string<8> long_text(int32_t value) { return decimal_text(value); }
counted_string<8> word_text(uint16_t value) { return decimal_text(value); }

counted_string<4> hex4_text(int32_t value) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    uint32_t low = uint32_t(value) & 0xFFFF;
    counted_string<4> text;
    for (int i = 0; i < 4; ++i) text.chars[i] = uint8_t(hex_digits[(low >> (12 - 4 * i)) & 0xF]);
    text.length = 4;
    return text;
}

path_parts split_path(std::string_view path) {
    size_t name_start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (separates_directory(path[i])) name_start = i + 1;

    path_parts parts;
    parts.directory = path.substr(0, name_start);
    std::string_view rest = path.substr(name_start);
    size_t dot = rest.find('.');
    parts.name = rest.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = rest.substr(dot);
    return parts;
}

text50 extension_of(std::string_view path) {
    return split_path(cut_text(path, path_text_max)).extension;
}

text50 display_name(std::string_view path) {
    text50 s = path;
    text50 t = s;
    for (int i = 1; i <= t.length; ++i)
        if (t.at(i) == '/') t.set(i, '\\');
    if (t.empty()) return t;

    bool drive_style = t.length <= 2 || t.at(2) == ':' || t.at(1) == '\\';
    if (t.at(1) >= first_letter_code && drive_style) {
        path_parts parts = split_path(t);
        text50 shown = parts.name;
        shown.append(parts.extension.view());
        return shown;
    }
    return s;
}

void upcase_chars(uint8_t* chars, int16_t length) {
    for (int i = 0; i < length; ++i)
        if (chars[i] >= 'a' && chars[i] <= 'z') chars[i] = uint8_t(chars[i] - ('a' - 'A'));
}

int16_t minutes_of_day() { return int16_t(time_of_day_ms() / ms_per_minute); }

int32_t time_of_day_ms() {
    // The local time is worked out once a second.
    int64_t now_ns = host_wall_clock_ns();
    if (now_ns < known_second_ns || now_ns >= known_second_ns + ns_per_second) {
        time_t now = time_t(now_ns / ns_per_second);
        tm local{};
        localtime_r(&now, &local);
        int second = local.tm_sec < seconds_per_minute ? local.tm_sec : seconds_per_minute - 1;
        known_second_ms = ((local.tm_hour * minutes_per_hour + local.tm_min) * seconds_per_minute + second) * 1000;
        known_second_ns = int64_t(now) * ns_per_second;
    }
    return known_second_ms + int32_t((now_ns - known_second_ns) / 1000000);
}

text80 pad_text(std::string_view text, int16_t width) {
    int wanted = width > pad_text_max ? pad_text_max : width;
    if (wanted <= 0) return text80();
    text80 t = text;
    // Blanks from the end of the text to the width, at least one where there
    // is room; the length is then the width.
    int end = t.length < wanted ? wanted : (t.length < pad_text_max ? t.length + 1 : pad_text_max);
    std::memset(t.chars + t.length, ' ', size_t(end - t.length));
    t.length = int16_t(wanted);
    return t;
}
