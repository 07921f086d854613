// The caller's character set and the byte-to-glyph table it sends by.
#include "platform/host/caller_charset.h"

#include <cstdlib>
#include <string>

#include "platform/host/code_page_437.h"
#include "platform/host/host_names.h"
#include "platform/host/host_start_notes.h"

// Turns a byte bound for the caller into what their terminal gets: the byte itself or, in UTF-8
// mode from 0x80 up, a form looked up in a table. Start-up builds that table only when UTF-8 is
// chosen, and caller_bytes reads it only while this flag is set.
bool caller_to_utf8 = false;

namespace {

constexpr int high_bytes = 128;
constexpr uint8_t first_high_byte = 0x80;

uint8_t utf8_forms[high_bytes][caller_char_max];  // the UTF-8 of each high byte's glyph
uint8_t utf8_lengths[high_bytes];                 // and its length

void build_utf8_table() {
    for (int i = 0; i < high_bytes; ++i) {
        std::string form;
        append_cp437_utf8(form, uint8_t(first_high_byte + i));
        // A code point here has 16 bits, so its form takes three bytes at most.
        utf8_lengths[i] = uint8_t(form.size());
        for (size_t k = 0; k < form.size() && k < size_t(caller_char_max); ++k) utf8_forms[i][k] = uint8_t(form[k]);
    }
}

bool names_utf8(std::string_view value) { return same_without_case(value, "utf-8") || same_without_case(value, "utf8"); }

}  // namespace

void start_caller_charset() {
    const char* value = std::getenv("VOSKO_CALLER_CHARSET");
    // A string_view can't be made from a null pointer, so an unset variable becomes empty text.
    start_caller_charset_from(value ? value : "");
}

void start_caller_charset_from(std::string_view value) {
    // Both early returns below rely on this to undo an earlier UTF-8 choice.
    reset_caller_charset();
    if (value.empty()) return;
    if (!names_utf8(value)) {
        std::string notice = "VOSKO_CALLER_CHARSET=";
        notice += shown_value(value);
        add_start_notice(notice + " is not known (utf-8 is): the caller gets the bytes as they are");
        return;
    }
    caller_to_utf8 = true;
    build_utf8_table();
}

int caller_bytes(uint8_t byte, uint8_t* out) {
    if (!caller_to_utf8 || byte < first_high_byte) {
        out[0] = byte;
        return 1;
    }
    // Byte 0x82 gives index 2, the glyph é: C3 A9 goes out and 2 is returned.
    int i = byte - first_high_byte;
    for (int k = 0; k < utf8_lengths[i]; ++k) out[k] = utf8_forms[i][k];
    return utf8_lengths[i];
}

void reset_caller_charset() { caller_to_utf8 = false; }
