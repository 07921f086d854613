// uncrunch_static: the string table, the output stack and the code stream.
//
// Each string goes straight where the text filter takes it, in order: copied
// from where it was laid down before while the output batch's history still
// holds it, else laid down last byte first by its predecessor walk. Both need
// the string's length, known from a table kept beside the slots for every
// slot whose predecessor was used when the slot was filled (a used slot never
// changes). A chain that is not known so (only damaged data makes one: a
// string added after a code that named a free slot) is walked onto the
// output stack with its bound, as the decoder always did.
#include "decode/uncrunch_static.h"

#include <algorithm>
#include <cstring>

#include "archive/member_stream.h"
#include "decode/output_batch.h"
#include "decode/run_length.h"
#include "door/door_state.h"
#include "system/memory_blocks.h"
#include "text/last_ten_bytes.h"
#include "text/text_filter.h"

namespace {

constexpr int slot_count = 4096;
constexpr int slot_bytes = 6;  // used, link (2), predecessor (2), suffix
constexpr uint16_t table_bytes = slot_count * slot_bytes;
constexpr uint16_t stack_bytes = 4096;
constexpr int16_t strings_addable = 3840;  // 4096 slots less the 256 single bytes
constexpr int probe_step = 101;
constexpr int16_t no_nibble = -1;
constexpr int16_t no_predecessor = -1;

enum class hash_kind { mid_square, multiplicative };

far_pointer table_block = {};  // the string table, held for one member
far_pointer stack_block = {};  // the output stack, held for one member
uint8_t* table = nullptr;      // both as host addresses
uint8_t* stack = nullptr;
int16_t sp = 0;                // bytes on the stack
hash_kind hash = hash_kind::mid_square;  // method 7 multiplicative, 5 and 6 mid-square
uint16_t old_code = 0;                   // the previous code read
uint16_t first_byte = 0;                 // the first byte of the string decoded last
int16_t pending_nibble = no_nibble;      // the low half of a code pair's middle byte, or none
int16_t entries_left = strings_addable;  // strings that may still be added
// What is known of each slot beside the table: whether it is used (as its
// used byte says), its string's length when the chain is known (0
// unknown), and where in the output batch's history the string was last
// laid down (counted from places_from; not_held when it is not there).
struct known_slot {
    uint32_t place;
    uint16_t length;
    uint8_t used;
};
known_slot slots_known[slot_count] = {};
uint64_t places_from = 0;  // the history's start when the places were counted

// A slot's fields at their offsets; the 16-bit ones are words of the host,
// read and written whole.
constexpr int field_used = 0, field_link = 1, field_predecessor = 3, field_suffix = 5;

uint8_t* slot(int code) { return table + code * slot_bytes; }

uint16_t word_at(int code, int field) {
    uint16_t value;
    std::memcpy(&value, slot(code) + field, sizeof value);
    return value;
}

void set_word(int code, int field, uint16_t value) { std::memcpy(slot(code) + field, &value, sizeof value); }

bool used(int code) { return slot(code)[field_used] != 0; }
uint16_t link_of(int code) { return word_at(code, field_link); }
int16_t predecessor_of(int code) { return int16_t(word_at(code, field_predecessor)); }
uint8_t suffix_of(int code) { return slot(code)[field_suffix]; }

void set_link(int code, uint16_t link) { set_word(code, field_link, link); }

uint16_t slot_hash(int16_t p, uint8_t s) {
    return hash == hash_kind::multiplicative ? multiplicative_hash(p, s) : mid_square_hash(p, s);
}

// The slot the string (p, s) gets: its hash when free, else a probe from the
// end of the hash's collision chain, which is linked to the slot found.
int string_slot(int16_t p, uint8_t s) {
    int h = slot_hash(p, s);
    if (!used(h)) return h;
    int e = h;
    while (link_of(e) != 0) e = link_of(e);
    int i = (e + probe_step) % slot_count;
    while (used(i)) i = (i + 1) % slot_count;
    set_link(e, uint16_t(i));
    return i;
}

// The string (p, s) into its slot; its length is known when p's is (or p
// is -1), and its place when p's string was laid down at old_place with the
// string of s after it at place.
void add_string(int16_t p, uint8_t s, uint64_t old_place = nowhere, uint64_t place = nowhere) {
    int code = string_slot(p, s);
    slot(code)[field_used] = 1;
    set_word(code, field_link, 0);
    set_word(code, field_predecessor, uint16_t(p));
    slot(code)[field_suffix] = s;
    int before = p == no_predecessor ? 0 : slots_known[p].length;
    bool known = p == no_predecessor || before > 0;
    slots_known[code] = {before > 0 && old_place + uint64_t(before) == place ? history_offset(old_place, places_from)
                                                                            : not_held,
                         known ? uint16_t(before + 1) : uint16_t(0), 1};
}

// The places counted anew when the history has started again (none is
// held then).
void follow_history() {
    if (history_start == places_from) return;
    for (auto& known : slots_known) known.place = not_held;
    places_from = history_start;
}

// The next 12-bit code, most significant bits first, two codes in three bytes.
int16_t next_code12() {
    if (pending_nibble == no_nibble) {
        int16_t b1 = next_stored_byte();
        if (b1 == -1) return -1;
        int16_t b2 = next_stored_byte();
        pending_nibble = b2;
        if (b2 == -1) return -1;
        int16_t code = int16_t(((b1 * 16) & 0xFF0) + ((b2 >> 4) & 0x0F));
        pending_nibble = int16_t(b2 & 0x0F);
        return code;
    }
    int16_t b3 = next_stored_byte();
    if (b3 == -1) return -1;
    int16_t code = int16_t(((pending_nibble * 256) & 0xF00) + b3);
    pending_nibble = no_nibble;
    return code;
}

// Pushes c; false when the stack is thus filled to its end, which only
// damaged data brings about: the member's decoding ends and nothing on the
// stack is passed on.
bool push_char(uint8_t c) {
    stack[sp++] = c;
    return sp < int16_t(stack_bytes);
}

// The string of a slot whose length is known, laid down at out: returns its
// first byte.
uint8_t lay_down(int code, int length, uint8_t* out) {
    const uint8_t* slots = table;  // in a local: a store through out could otherwise be taken to move it
    uint8_t* at = out + length;
    for (;;) {
        const uint8_t* entry = slots + code * slot_bytes;
        *--at = entry[field_suffix];
        int16_t before;
        std::memcpy(&before, entry + field_predecessor, sizeof before);
        if (before == no_predecessor) return entry[field_suffix];
        code = before;
    }
}

// The string of a code whose chain is not known, walked onto the stack with
// its bound and added to the batch whole; false when the stack filled (the
// report is left to the caller) or the aborted flag was set.
bool walk_unknown_chain(int16_t code, bool repeat_first, uint16_t& first, bool& stack_full) {
    sp = 0;
    stack_full = true;
    if (repeat_first && !push_char(uint8_t(first))) return false;
    // A predecessor chain that loops ends at the stack's end.
    while (predecessor_of(code) != no_predecessor) {
        if (!push_char(suffix_of(code))) return false;
        code = predecessor_of(code);
    }
    first = suffix_of(code);
    if (!push_char(uint8_t(first))) return false;
    stack_full = false;
    int16_t length = sp;
    sp = 0;
    return add_reversed(stack, length);
}

// The codes the read buffer holds decoded while each is the common case (a
// string whose length is known, room in the batch), taken straight from the
// buffer with the state in locals: each does just what the loop of
// decode_codes does for it (its read of the code included, which the loop
// makes only while the buffer holds two bytes and more than ten of the
// member's are left beyond them), and the first that is not such is left
// to that loop. Nothing here passes the batch on, so the aborted flag does
// not change meanwhile.
void decode_common_codes(uint64_t& old_place) {
    if (aborted) return;
    follow_history();
    const uint8_t* in = stored_bytes_at();
    // The bytes taken while the buffer holds two and more than ten of the
    // member's lie beyond those two.
    int budget = stored_bytes_ahead() - 2;
    int taken = 0, fill = batch_fill, held = batch_strings_held, nibble = pending_nibble;
    uint8_t* const history = batch_history;
    int old = old_code;
    uint8_t first = uint8_t(first_byte);
    uint32_t old_at = history_offset(old_place, places_from);  // where the old code's string lies
    while (taken <= budget) {
        int code = nibble == no_nibble ? ((in[taken] << 4) & 0xFF0) | (in[taken + 1] >> 4)
                                       : ((nibble << 8) & 0xF00) | in[taken];
        known_slot coded = slots_known[code];
        bool repeat = !coded.used;  // the code names the string about to be added
        int c = repeat ? old : code;
        known_slot known = repeat ? slots_known[old] : coded;
        int length = known.length;
        if (length == 0 || fill + length + int(repeat) > history_bytes || held == batch_strings) break;
        if (nibble == no_nibble) {
            nibble = in[taken + 1] & 0x0F;
            taken += 2;
        } else {
            nibble = no_nibble;
            taken += 1;
        }
        uint8_t* room = history + fill;
        bool in_history = known.place != not_held && known.place + uint32_t(length) <= uint32_t(fill);
        first = lay_known_string<lay_down>(c, length, history, in_history, known.place, room, repeat, first);
        slots_known[c].place = uint32_t(fill);
        uint32_t at = uint32_t(fill);
        fill += length + int(repeat);
        batch_ends[held++] = fill;
        if (entries_left > 0) {
            add_string(int16_t(old), first, history_place_at(old_at, places_from), places_from + at);
            --entries_left;
        }
        old = code;
        old_at = at;
    }
    take_stored_bytes(int16_t(taken));
    pending_nibble = int16_t(nibble);
    batch_fill = fill;
    batch_strings_held = held;
    old_code = uint16_t(old);
    first_byte = first;
    old_place = history_place_at(old_at, places_from);
}

// The decoded bytes, in order: the first code's byte, then each code's string
// whole (the aborted flag is tested only when a new code is needed). Method
// 5 passes them to emit, 6 and 7 to the run-length stage.
template <void (*pass_on)(int16_t)>
void decode_codes(output_path path) {
    start_batch(path, after_stop::rest_of_string);
    places_from = history_start;
    int16_t code = next_code12();
    if (code == -1) return;
    old_code = uint16_t(code);
    first_byte = suffix_of(code);  // no test whether the first code's slot is used
    pass_on(int16_t(first_byte));
    uint64_t old_place = nowhere;  // where the last string went in the history
    for (;;) {
        decode_common_codes(old_place);
        if (!pass_batch_before_reading(2)) return;
        code = next_code12();
        if (code == -1 || aborted) break;
        int16_t new_code = code;
        bool repeat_first = !used(code);  // the code names the string about to be added
        if (repeat_first) code = int16_t(old_code);
        follow_history();
        uint64_t last = history_place_at(slots_known[code].place, places_from), place = nowhere;
        if (!add_lzw_string<lay_down, walk_unknown_chain>(code, slots_known[code].length, repeat_first, first_byte,
                                                          last, place))
            return;
        follow_history();  // the history may have started again for the string
        slots_known[code].place = history_offset(last, places_from);
        if (entries_left > 0) {
            add_string(int16_t(old_code), uint8_t(first_byte), old_place, place);
            --entries_left;
        }
        old_code = uint16_t(new_code);
        old_place = place;
    }
    pass_batch();
}

void start_table() {
    for (uint16_t i = 0; i < table_bytes; ++i) table[i] = 0;
    std::fill(std::begin(slots_known), std::end(slots_known), known_slot{not_held, 0, 0});
    for (int c = 0; c < 256; ++c) add_string(no_predecessor, uint8_t(c));
}

}  // namespace

uint16_t mid_square_hash(int16_t p, uint8_t s) {
    uint32_t v = uint16_t(p + s) | 0x800u;
    return uint16_t(((v * v) >> 6) & 0xFFF);
}

uint16_t multiplicative_hash(int16_t p, uint8_t s) {
    int32_t sum = int16_t(p + s);
    return uint16_t((sum * 15073) & 0xFFF);
}

void uncrunch_static() {
    dos_getmem(table_block, table_bytes);
    dos_getmem(stack_block, stack_bytes);
    table = far_ptr(table_block);
    stack = far_ptr(stack_block);
    uint16_t method = current_header.method;
    hash = method == method_crunched_7 ? hash_kind::multiplicative : hash_kind::mid_square;
    sp = 0;
    start_table();
    pending_nibble = no_nibble;
    entries_left = strings_addable;
    if (method == method_crunched_5)
        decode_codes<emit>(output_path::direct);
    else
        decode_codes<unpack_rle>(output_path::run_length);
    dos_freemem(table_block);
    dos_freemem(stack_block);
}
