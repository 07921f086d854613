// uncrunch_dynamic: the code groups, the tables and the output stack.
#include "decode/uncrunch_dynamic.h"

#include <cstdint>
#include <cstring>

#include "archive/member_stream.h"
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
uint8_t group[max_group_bytes + 2] = {};   // the code group; two spare zero bytes for the bit reader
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
    std::memset(group, 0, sizeof group);
    group_bytes = 0;
    while (group_bytes < width) {
        int16_t b = next_stored_byte();
        if (b == -1) break;
        group[group_bytes++] = uint8_t(b);
    }
    bit_offset = 0;
    bit_size = int16_t(8 * group_bytes - (width - 1));
    return group_bytes > 0 && bit_size > 0;
}

int16_t next_code() {
    if (bit_offset >= bit_size || clear_flag || free_entry > largest_code) {
        if (!start_group()) return -1;
    }
    int byte = bit_offset >> 3;
    uint32_t bits = uint32_t(group[byte]) | (uint32_t(group[byte + 1]) << 8) | (uint32_t(group[byte + 2]) << 16);
    int16_t code = int16_t((bits >> (bit_offset & 7)) & ((1u << width) - 1));
    bit_offset = int16_t(bit_offset + width);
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
}

// The codes' strings passed on, each whole: method 8 to the run-length
// stage, method 9 to emit.
template <void (*pass_on)(int16_t)>
void decode_codes() {
    int16_t old_code = next_code();
    if (old_code == -1) return;
    uint16_t first_byte = uint16_t(old_code);
    pass_on(old_code);
    sp = 0;
    for (;;) {
        int16_t code = next_code();
        if (code < 0 || aborted) return;
        if (code == clear_code) {
            free_entry = clear_code;
            clear_flag = true;
            code = next_code();
            if (code == -1) return;
        }
        int16_t incode = code;
        if (code >= free_entry) {  // the code names the string about to be created
            push(uint8_t(first_byte));
            code = old_code;
        }
        while (code >= 256) {
            if (!push(suffixes[code])) {
                report_invalid_archive();
                return;
            }
            code = int16_t(predecessor(code));
        }
        first_byte = suffixes[code];
        if (!push(uint8_t(first_byte))) {
            report_invalid_archive();
            return;
        }
        for (int16_t top = sp; top > 0;) pass_on(stack[--top]);
        sp = 0;
        if (free_entry < table_limit) {
            set_predecessor(free_entry, old_code);
            suffixes[free_entry] = uint8_t(first_byte);
            ++free_entry;
        }
        old_code = incode;
    }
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
            decode_codes<unpack_rle>();
        else
            decode_codes<emit>();
    }
    dos_freemem(predecessor_block);
    dos_freemem(suffix_block);
    dos_freemem(stack_block);
}
