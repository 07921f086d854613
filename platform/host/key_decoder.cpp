// The escape sequences of VT-style terminals and UTF-8 text, decoded to
// keyboard BIOS keystrokes.
#include "platform/host/key_decoder.h"

#include <cstring>

#include "platform/host/code_page_437.h"
#include "platform/shared/control_codes.h"

namespace {

constexpr uint8_t csi_introducer = '[';
constexpr uint8_t ss3_introducer = 'O';
constexpr int longest_sequence = 16;  // a CSI sequence longer than this is not one

// Scan codes of the PC keyboard.
constexpr uint8_t scan_escape = 0x01;
constexpr uint8_t scan_backspace = 0x0E;
constexpr uint8_t scan_tab = 0x0F;
constexpr uint8_t scan_enter = 0x1C;
constexpr uint8_t scan_f1 = 0x3B, scan_f2 = 0x3C, scan_f3 = 0x3D, scan_f4 = 0x3E, scan_f5 = 0x3F;
constexpr uint8_t scan_f6 = 0x40, scan_f7 = 0x41, scan_f8 = 0x42, scan_f9 = 0x43, scan_f10 = 0x44;
constexpr uint8_t scan_f11 = 0x85, scan_f12 = 0x86;
constexpr uint8_t scan_home = 0x47, scan_up = 0x48, scan_page_up = 0x49, scan_left = 0x4B;
constexpr uint8_t scan_right = 0x4D, scan_end = 0x4F, scan_down = 0x50, scan_page_down = 0x51;
constexpr uint8_t scan_insert = 0x52, scan_delete = 0x53;

// The US layout: each run of characters sits on consecutive scan codes.
struct key_run {
    const char* characters;
    uint8_t first_scan;
};
constexpr key_run layout[] = {
    {"1234567890-=", 0x02}, {"!@#$%^&*()_+", 0x02}, {"qwertyuiop[]", 0x10}, {"QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", 0x1E}, {"ASDFGHJKL:\"~", 0x1E}, {"\\zxcvbnm,./", 0x2B}, {"|ZXCVBNM<>?", 0x2B},
    {" ", 0x39},
};
// Ctrl with \ ] ^ _ gives 28 to 31.
constexpr uint8_t control_punctuation_scan[4] = {0x2B, 0x1B, 0x07, 0x0C};

// Final byte of a CSI or SS3 sequence without a number.
struct final_key {
    uint8_t final;
    uint8_t scan;
};
constexpr final_key letter_keys[] = {
    {'A', scan_up},  {'B', scan_down}, {'C', scan_right}, {'D', scan_left}, {'H', scan_home},
    {'F', scan_end}, {'P', scan_f1},   {'Q', scan_f2},    {'R', scan_f3},   {'S', scan_f4},
};
// The number of a "CSI n ~" sequence.
struct numbered_key {
    int number;
    uint8_t scan;
};
constexpr numbered_key tilde_keys[] = {
    {1, scan_home},   {2, scan_insert}, {3, scan_delete}, {4, scan_end},  {5, scan_page_up},
    {6, scan_page_down}, {7, scan_home}, {8, scan_end},   {11, scan_f1},  {12, scan_f2},
    {13, scan_f3},    {14, scan_f4},    {15, scan_f5},    {17, scan_f6},  {18, scan_f7},
    {19, scan_f8},    {20, scan_f9},    {21, scan_f10},   {23, scan_f11}, {24, scan_f12},
};
// The Linux console's "CSI [ A" to "CSI [ E".
constexpr uint8_t console_function_keys[5] = {scan_f1, scan_f2, scan_f3, scan_f4, scan_f5};

decoded_key key(int used, uint8_t character, uint8_t scan) { return {used, true, character, scan}; }
decoded_key no_key(int used) { return {used, false, 0, 0}; }
decoded_key extended(int used, uint8_t scan) { return key(used, 0, scan); }
decoded_key escape_alone() { return key(1, escape, scan_escape); }
decoded_key need_more(bool input_paused) { return input_paused ? escape_alone() : decoded_key{}; }

uint8_t scan_of_printable(uint8_t c) {
    for (const key_run& run : layout) {
        const char* at = std::strchr(run.characters, c);
        if (at) return uint8_t(run.first_scan + (at - run.characters));
    }
    return 0;
}

bool is_parameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

decoded_key by_letter(int used, uint8_t final) {
    for (const final_key& k : letter_keys)
        if (k.final == final) return extended(used, k.scan);
    return no_key(used);
}

// The first number of a parameter string ("15;2" gives 15); modifiers after
// the first ';' are not told apart from the plain key.
int first_number(const uint8_t* p, int count) {
    int n = 0;
    for (int i = 0; i < count && p[i] >= '0' && p[i] <= '9'; ++i) n = n * 10 + (p[i] - '0');
    return n;
}

decoded_key by_number(int used, int number) {
    for (const numbered_key& k : tilde_keys)
        if (k.number == number) return extended(used, k.scan);
    return no_key(used);
}

// bytes[0..1] are ESC '['.
decoded_key decode_csi(const uint8_t* bytes, int count, bool input_paused) {
    if (count < 3) return need_more(input_paused);
    if (bytes[2] == csi_introducer) {
        if (count < 4) return need_more(input_paused);
        int index = bytes[3] - 'A';
        if (index >= 0 && index < 5) return extended(4, console_function_keys[index]);
        return escape_alone();
    }
    int i = 2;
    while (i < count && is_parameter(bytes[i])) ++i;
    int parameters_end = i;
    while (i < count && is_intermediate(bytes[i])) ++i;
    if (i == count) return i >= longest_sequence ? escape_alone() : need_more(input_paused);
    if (!is_final(bytes[i]) || i >= longest_sequence) return escape_alone();
    int used = i + 1;
    if (bytes[i] == '~') return by_number(used, first_number(bytes + 2, parameters_end - 2));
    return by_letter(used, bytes[i]);
}

// bytes[0..1] are ESC 'O'.
decoded_key decode_ss3(const uint8_t* bytes, int count, bool input_paused) {
    if (count < 3) return need_more(input_paused);
    if (!is_final(bytes[2])) return escape_alone();
    return by_letter(3, bytes[2]);
}

decoded_key decode_escape(const uint8_t* bytes, int count, bool input_paused) {
    if (count < 2) return need_more(input_paused);
    if (bytes[1] == csi_introducer) return decode_csi(bytes, count, input_paused);
    if (bytes[1] == ss3_introducer) return decode_ss3(bytes, count, input_paused);
    return escape_alone();
}

int utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A character outside code page 437, or a broken sequence, types nothing.
decoded_key decode_utf8(const uint8_t* bytes, int count, bool input_paused) {
    int length = utf8_length(bytes[0]);
    if (length == 0) return no_key(1);
    uint32_t code_point = bytes[0] & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) {
        if (i == count) return input_paused ? no_key(1) : decoded_key{};
        if ((bytes[i] & 0xC0) != 0x80) return no_key(1);
        code_point = (code_point << 6) | (bytes[i] & 0x3F);
    }
    int16_t c = cp437_high_byte(code_point);
    return c < 0 ? no_key(length) : key(length, uint8_t(c), 0);
}

}  // namespace

decoded_key plain_key(uint8_t byte) {
    switch (byte) {
    case 0: return key(1, 0, 0);  // no PC key types a bare 0; it reads as one 0
    case backspace:
    case delete_char: return key(1, byte, scan_backspace);
    case '\t': return key(1, byte, scan_tab);
    case '\r':
    case '\n': return key(1, byte, scan_enter);
    case escape: return key(1, byte, scan_escape);
    default: break;
    }
    if (byte >= 1 && byte <= 26) return key(1, byte, scan_of_printable(uint8_t('a' + byte - 1)));
    if (byte >= 28 && byte <= 31) return key(1, byte, control_punctuation_scan[byte - 28]);
    return key(1, byte, scan_of_printable(byte));
}

decoded_key decode_key(const uint8_t* bytes, int count, bool input_paused) {
    if (count <= 0) return {};
    uint8_t first = bytes[0];
    if (first == escape) return decode_escape(bytes, count, input_paused);
    if (first >= 0x80) return decode_utf8(bytes, count, input_paused);
    // The Backspace key of most terminals sends DEL; on the PC it types 8.
    if (first == delete_char) return key(1, backspace, scan_backspace);
    return plain_key(first);
}
