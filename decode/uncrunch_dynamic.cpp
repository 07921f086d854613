// uncrunch_dynamic: the code groups, the tables and the output stack.
//
// Each string goes straight where the text filter takes it, in order: copied
// from where it was laid down before while the output batch's history still
// holds it, else laid down last byte first by its predecessor walk. Both need
// the string's length, known from a table kept beside the predecessors and
// suffixes for every code whose predecessor chain was complete when the code
// was made. A chain that is not known so (only damaged data makes one: a
// code naming an entry not yet made, or after a CLEAR an entry not yet made
// again) is walked onto the output stack with its bound, as the decoder
// always did. The codes of a group whose strings are known are decoded in
// one tight loop (decode_common_codes); every other code, one at a time.
#include "decode/uncrunch_dynamic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "archive/member_stream.h"
#include "decode/output_batch.h"
#include "decode/run_length.h"
#include "door/door_state.h"
#include "system/memory_blocks.h"
#include "text/text_filter.h"

namespace {

constexpr uint16_t entries = 8192;  // both forms use the 13-bit tables
constexpr uint16_t predecessor_bytes = entries * 2;
constexpr uint16_t suffix_bytes = entries;
constexpr uint16_t stack_bytes = 8192;
constexpr int16_t clear_code = 256;
constexpr int16_t first_free_entry = 257;
constexpr int16_t start_width = 9;
constexpr int16_t start_largest_code = 511;
constexpr int16_t width_byte_of_method_8 = 12;
constexpr int max_group_bytes = 13;

far_pointer predecessor_block = {};  // the three work areas, held for one member
far_pointer suffix_block = {};
far_pointer stack_block = {};
uint8_t* predecessors = nullptr;  // the same as host addresses; entry k at bytes 2k, 2k + 1
uint8_t* suffixes = nullptr;      // entry k at byte k; 0 to 255 their own numbers
uint8_t* stack = nullptr;
int16_t sp = 0;  // bytes on the output stack

dynamic_form form = dynamic_form::twelve_bit;
int16_t max_width = 12;                    // 12 or 13
int16_t table_limit = 4096;                // 2 to the maximum width: no code at or above it is made
int16_t width = start_width;               // bits of the next code
int16_t largest_code = start_largest_code; // the largest code this width names (the limit at the maximum width)
int16_t free_entry = first_free_entry;     // the number of the next new string
bool clear_flag = false;                   // set by CLEAR until the next code is read
uint8_t group[max_group_bytes + 3] = {};   // the code group; spare bytes for the bit reader
// What is known of each code's string: where in the output batch's history
// it was last laid down (counted from places_from; not_held when it is not
// there), and its length when its chain is known to end at a single byte
// through codes made before it since the last CLEAR (1 for the single
// bytes; 0 unknown).
struct known_string {
    uint32_t place;
    uint16_t length;
};
known_string strings[entries] = {};
uint64_t places_from = 0;  // the history's start when the places were counted
int16_t group_bytes = 0;                   // bytes the group holds
int16_t bit_offset = 0;                    // of the next code in the group
int16_t bit_size = 0;                      // 8 x bytes - (width - 1): codes start below it

// Entries are 16-bit words of the host, read and written whole.
uint16_t predecessor(int code) {
    uint16_t value;
    std::memcpy(&value, predecessors + 2 * code, sizeof value);
    return value;
}

void set_predecessor(int code, int16_t value) { std::memcpy(predecessors + 2 * code, &value, sizeof value); }

// A new group of up to width bytes; false when it gets no byte, or too few
// for one whole code (only a damaged or cut-short member ends so).
bool start_group() {
    if (free_entry > largest_code) {
        ++width;
        largest_code = width == max_width ? table_limit : int16_t((1 << width) - 1);
    }
    if (clear_flag) {
        width = start_width;
        largest_code = start_largest_code;
        clear_flag = false;
    }
    group_bytes = 0;
    // The strings gathered go on first when the group could bring the
    // member to its last ten bytes or needs the file; after a string of
    // theirs stops the member no further group is read.
    if ((!end_group() && !pass_batch()) || !pass_batch_before_reading(width)) return false;
    if (stored_bytes_ready() >= width) {
        std::memcpy(group, stored_bytes_at(), size_t(width));
        take_stored_bytes(width);
        group_bytes = width;
    }
    while (group_bytes < width) {
        int16_t b = next_stored_byte();
        if (b == -1) break;
        group[group_bytes++] = uint8_t(b);
    }
    bit_offset = 0;
    bit_size = int16_t(8 * group_bytes - (width - 1));
    return group_bytes > 0 && bit_size > 0;
}

inline int16_t next_code() {
    if (bit_offset >= bit_size || clear_flag || free_entry > largest_code) {
        if (!start_group()) return -1;
    }
    int offset = bit_offset;
    const uint8_t* at = group + (offset >> 3);
    uint32_t bits = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16);
    int16_t code = int16_t((bits >> (offset & 7)) & ((1u << width) - 1));
    bit_offset = int16_t(offset + width);
    return code;
}

// Pushes c; false when the stack is full (a predecessor walk that long, or
// endless, comes only from damaged data).
bool push(uint8_t c) {
    if (sp == int16_t(stack_bytes)) return false;
    stack[sp++] = c;
    return true;
}

void start_tables() {
    clear_flag = false;
    width = start_width;
    largest_code = start_largest_code;
    for (int c = 0; c < 256; ++c) suffixes[c] = uint8_t(c);
    free_entry = first_free_entry;
    group_bytes = 0;
    bit_offset = 0;
    bit_size = 0;
    for (int c = 0; c < entries; ++c) strings[c] = {not_held, uint16_t(c < 256 ? 1 : 0)};
}

int known_length(int16_t code) { return strings[code].length; }

// The places counted anew when the history has started again (none is
// held then).
void follow_history() {
    if (history_start == places_from) return;
    for (auto& s : strings) s.place = not_held;
    places_from = history_start;
}
uint64_t place_of(int code) { return history_place_at(strings[code].place, places_from); }
uint32_t offset_of(uint64_t place) { return history_offset(place, places_from); }

// The string of code, whose length is known, laid down at out: returns its
// first byte.
uint8_t lay_down(int code, int length, uint8_t* out) {
    // The tables in locals: a store through out could otherwise be taken to
    // move them.
    const uint8_t* suffix = suffixes;
    const uint8_t* predecessor_words = predecessors;
    uint8_t* at = out + length;
    unsigned c = uint16_t(code);
    while (c >= 256) {
        *--at = suffix[c];
        uint16_t before;
        std::memcpy(&before, predecessor_words + 2 * c, sizeof before);
        c = before;
    }
    *--at = uint8_t(c);
    return uint8_t(c);
}

// The string of a code whose chain is not known, walked onto the stack with
// its bound and added to the batch whole; false when the stack filled (the
// report is left to the caller) or the aborted flag was set.
bool walk_unknown_chain(int16_t code, bool repeat_first, uint16_t& first_byte, bool& stack_full) {
    sp = 0;
    if (repeat_first) push(uint8_t(first_byte));
    while (code >= 256) {
        if (!push(suffixes[code])) {
            stack_full = true;
            return false;
        }
        code = int16_t(predecessor(code));
    }
    first_byte = suffixes[code];
    if (!push(uint8_t(first_byte))) {
        stack_full = true;
        return false;
    }
    int16_t length = sp;
    sp = 0;
    return add_reversed(stack, length);
}

// The new entry: the old code's string and the first byte of the string
// decoded after it, which follows it in the history when the old code's
// string was laid down at old_place and the new one at place.
inline void enter_string(int16_t old_code, uint16_t first_byte, uint64_t old_place, uint64_t place) {
    if (free_entry >= table_limit) return;
    set_predecessor(free_entry, old_code);
    suffixes[free_entry] = uint8_t(first_byte);
    int before = known_length(old_code);
    bool known = before > 0 && old_code < free_entry;
    strings[free_entry] = {known && old_place + uint64_t(before) == place ? offset_of(old_place) : not_held,
                           known ? uint16_t(before + 1) : uint16_t(0)};
    ++free_entry;
}

// The codes left in the group decoded while each is the common case (no
// CLEAR, a string whose length is known, room in the batch), with the state
// in locals: each does just what the loop of decode_codes does for it, and
// the first that is not such is left to that loop. Nothing here passes the
// batch on, so the aborted flag does not change meanwhile.
void decode_common_codes(int16_t& old_code, uint16_t& first_byte, uint64_t& old_place) {
    if (aborted || clear_flag) return;
    follow_history();
    int offset = bit_offset, free = free_entry, fill = batch_fill, held = batch_strings_held;
    const int code_width = width, limit = table_limit;
    // The codes the group still holds, and below the largest width those
    // that can come before the width grows (each makes an entry).
    int codes = (bit_size - offset + code_width - 1) / code_width;
    if (largest_code < limit) codes = std::min(codes, largest_code - free + 1);
    const uint32_t mask = (1u << code_width) - 1;
    uint8_t* const history = batch_history;
    uint8_t* const suffix = suffixes;
    int old = old_code;
    uint8_t first = uint8_t(first_byte);
    uint32_t old_at = offset_of(old_place);  // where the old code's string lies
    for (; codes > 0; --codes) {
        // The group's bytes hold the codes low bits first, whatever the
        // host's byte order (a plain load is this on a little-endian host).
        const uint8_t* at = group + (offset >> 3);
        uint32_t bits = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
        int code = int((bits >> (offset & 7)) & mask);
        bool repeat = code >= free;  // the code names the string about to be created
        int c = repeat ? old : code;
        known_string known = strings[c];
        int length = known.length;
        if (code == clear_code || length == 0 || fill + length + int(repeat) > history_bytes || held == batch_strings)
            break;
        uint8_t* room = history + fill;
        bool in_history = known.place != not_held && known.place + uint32_t(length) <= uint32_t(fill);
        first = lay_known_string<lay_down>(c, length, history, in_history, known.place, room, repeat, first);
        strings[c].place = uint32_t(fill);
        if (free < limit) {  // enter_string
            set_predecessor(free, int16_t(old));
            suffix[free] = first;
            int before = strings[old].length;
            bool entered = before > 0 && old < free;
            strings[free] = {entered && old_at != not_held && old_at + uint32_t(before) == uint32_t(fill) ? old_at : not_held,
                             entered ? uint16_t(before + 1) : uint16_t(0)};
            ++free;
        }
        old = code;
        old_at = uint32_t(fill);
        fill += length + int(repeat);
        batch_ends[held++] = fill;
        offset += code_width;
    }
    bit_offset = int16_t(offset);
    free_entry = int16_t(free);
    batch_fill = fill;
    batch_strings_held = held;
    old_code = int16_t(old);
    first_byte = first;
    old_place = history_place_at(old_at, places_from);
}

// The codes' strings passed on, each whole: method 8 to the run-length
// stage, method 9 to emit.
template <void (*pass_on)(int16_t)>
void decode_codes(output_path path) {
    start_batch(path, after_stop::rest_of_group);
    places_from = history_start;
    int16_t old_code = next_code();
    if (old_code == -1) return;
    uint16_t first_byte = uint16_t(old_code);
    pass_on(old_code);
    sp = 0;
    uint64_t old_place = nowhere;  // where the last string went in the history
    for (;;) {
        decode_common_codes(old_code, first_byte, old_place);
        int16_t code = next_code();
        if (code < 0 || aborted) break;
        if (code == clear_code) {
            // Entries from free_entry on are unknown already.
            for (int c = 256; c < free_entry; ++c) strings[c].length = 0;
            free_entry = clear_code;
            clear_flag = true;
            code = next_code();
            if (code == -1) break;
        }
        int16_t incode = code;
        bool repeat_first = code >= free_entry;  // the code names the string about to be created
        if (repeat_first) code = old_code;
        follow_history();
        uint64_t last = place_of(code), place = nowhere;
        if (!add_lzw_string<lay_down, walk_unknown_chain>(code, known_length(code), repeat_first, first_byte, last,
                                                          place))
            return;
        follow_history();  // the history may have started again for the string
        strings[code].place = offset_of(last);
        enter_string(old_code, first_byte, old_place, place);
        old_code = incode;
        old_place = place;
    }
    pass_batch();
}

}  // namespace

void uncrunch_dynamic(dynamic_form which) {
    dos_getmem(predecessor_block, predecessor_bytes);
    dos_getmem(stack_block, stack_bytes);
    dos_getmem(suffix_block, suffix_bytes);
    predecessors = far_ptr(predecessor_block);
    stack = far_ptr(stack_block);
    suffixes = far_ptr(suffix_block);
    form = which;
    max_width = form == dynamic_form::twelve_bit ? 12 : 13;
    table_limit = int16_t(1 << max_width);
    sp = 0;
    bool width_sound = true;
    if (form == dynamic_form::twelve_bit && next_stored_byte() != width_byte_of_method_8) {
        report_invalid_archive();
        width_sound = false;
    }
    if (width_sound) {
        start_tables();
        if (form == dynamic_form::twelve_bit)
            decode_codes<unpack_rle>(output_path::run_length);
        else
            decode_codes<emit>(output_path::direct);
    }
    dos_freemem(predecessor_block);
    dos_freemem(suffix_block);
    dos_freemem(stack_block);
}
