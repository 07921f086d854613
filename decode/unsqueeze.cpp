// unsqueeze: read_tree, then next_symbol until the end-of-file symbol.
//
// The coded bytes are the member's stored bytes after the count and the tree.
// Those are read without lowering member_remaining, so member_remaining runs
// 2 + 4 x N bytes past the member's data; the decoder keeps its own count of
// coded bytes so that it never decodes what follows the member (archivers
// write members whose coded bits end inside the end-of-file code).
//
// A symbol is decoded several bits at a time: a table built from the tree
// holds, for every pattern of the next lookup_bits bits, where its path
// from the root ends (a byte, another leaf, a node the tree continues from,
// or a child beyond the tree) and how many bits it took; codes longer than
// the table go on bit by bit from the node where the table leaves them.
//
// The coded bytes are read ahead straight from the member stream's buffer,
// and whenever anything may look at the stream (a pass of the output batch,
// the member's end) the whole bytes read ahead are given back, so that the
// stream stands exactly where the walk one bit at a time would have taken
// it: a byte is taken only when a bit of it is used.
#include "decode/unsqueeze.h"

#include <bit>
#include <cstring>

#include "archive/member_stream.h"
#include "decode/output_batch.h"
#include "decode/run_length.h"
#include "door/door_state.h"
#include "text/last_ten_bytes.h"

namespace {

constexpr int16_t max_nodes = 256;
constexpr int16_t end_of_file_leaf = -257;  // child value of symbol 256
constexpr int16_t end_of_file_symbol = 256;
constexpr int lookup_bits = 8;

struct node {
    int16_t child[2];  // >= 0: a node index; < 0: a leaf of symbol -(c + 1)
};

// Where a path of the table's bits ends.
enum class path_end : uint8_t {
    byte,     // a leaf of a symbol 0 to 255: value is the symbol
    leaf,     // any other leaf: value is the symbol (-1 for end of file)
    node,     // value is the node the tree continues from, after lookup_bits bits
    damaged,  // a child beyond the tree; bits counts the bit the walk would take from it
};

struct lookup_entry {
    int16_t value;
    uint8_t bits;  // taken by the path
    path_end end;
};

node nodes[max_nodes + 1];  // the tree, node 0 the root
int16_t node_count = 0;     // N as read
int16_t usable_nodes = 1;   // nodes that were read (node 0 alone when N is 0); no other is used
// A damaged tree (a child beyond the tree, which ends the member with a
// report, or a leaf of a symbol above 256, which the text filter takes as a
// control) has each symbol passed on as it is decoded: what such a symbol
// does next depends on just where the member's output stopped.
bool damaged_tree = false;
lookup_entry lookup[1 << lookup_bits];
// The decoder's quick loop decodes up to two bytes from the next quick_bits
// bits: each entry holds the first byte, the second, the bits of the first
// code, the bits of both and how many bytes (0 for a path that is no byte,
// whose bits then read as more than any held).
constexpr int quick_bits = 11;
uint32_t quick_pairs[1 << quick_bits];
constexpr uint32_t quick_none = uint32_t(63) << 20;
uint32_t held = 0;       // coded bits not yet used, the next one lowest; those above held_count are 0
int held_count = 0;      // how many
int32_t coded_left = 0;  // coded bytes of the member not yet taken
const uint8_t* ahead = nullptr;  // the next byte of the buffer that may be read ahead
int ahead_left = 0;              // bytes that may be read ahead from there
int ahead_taken = 0;             // bytes read ahead and not yet taken from the stream

int16_t le16_signed(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }

// The symbol of a leaf's child value; -1 for the end-of-file symbol.
int16_t leaf_symbol(int16_t child) {
    int32_t symbol = -(int32_t(child) + 1);
    return symbol == end_of_file_symbol ? int16_t(-1) : int16_t(symbol);
}

// Fills the entries whose low `depth` bits are `pattern`: the paths through
// the node below the root that these bits lead to.
void fill_lookup(int16_t index, int depth, unsigned pattern) {
    for (unsigned bit = 0; bit < 2; ++bit) {
        int16_t child = nodes[index].child[bit];
        unsigned next = pattern | (bit << depth);
        int length = depth + 1;
        lookup_entry entry;
        if (child < 0) {
            int16_t symbol = leaf_symbol(child);
            entry = {symbol, uint8_t(length), symbol >= 0 && symbol <= 255 ? path_end::byte : path_end::leaf};
        } else if (child >= usable_nodes) {
            entry = {0, uint8_t(length + 1), path_end::damaged};
        } else if (length == lookup_bits) {
            entry = {child, uint8_t(length), path_end::node};
        } else {
            fill_lookup(child, length, next);
            continue;
        }
        // A damaged path may need one bit more than the table has; its
        // entries are those of its first lookup_bits bits.
        int known = length < lookup_bits ? length : lookup_bits;
        for (unsigned high = 0; high < (1u << (lookup_bits - known)); ++high)
            lookup[next | (high << known)] = entry;
    }
}

void fill_quick_pairs() {
    constexpr unsigned lookup_mask = (1u << lookup_bits) - 1;
    for (unsigned pattern = 0; pattern < (1u << quick_bits); ++pattern) {
        const lookup_entry& first = lookup[pattern & lookup_mask];
        if (first.end != path_end::byte) {
            quick_pairs[pattern] = quick_none;
            continue;
        }
        const lookup_entry& second = lookup[(pattern >> first.bits) & lookup_mask];
        bool pair = second.end == path_end::byte && first.bits + second.bits <= quick_bits;
        uint32_t total = pair ? uint32_t(first.bits + second.bits) : first.bits;
        quick_pairs[pattern] = uint32_t(first.value & 0xFF) | uint32_t(pair ? second.value & 0xFF : 0) << 8 |
                               uint32_t(first.bits) << 16 | total << 20 | uint32_t(pair ? 2 : 1) << 26;
    }
}

// Reads N and the nodes; false (after the report) when N is out of range,
// and false when the archive ends inside the count or the tree.
bool read_tree() {
    held = 0;
    held_count = 0;
    uint8_t count[2] = {0, 0};
    read_archive_bytes(count, 2);
    if (archive_stopped) return false;
    node_count = le16_signed(count);
    if (node_count < 0 || node_count > max_nodes) {
        report_invalid_archive();
        return false;
    }
    nodes[0] = {{end_of_file_leaf, end_of_file_leaf}};
    usable_nodes = node_count > 0 ? node_count : int16_t(1);
    for (int16_t i = 0; i < node_count; ++i) {
        uint8_t bytes[4];
        read_archive_bytes(bytes, 4);
        if (archive_stopped) return false;
        nodes[i] = {{le16_signed(bytes), le16_signed(bytes + 2)}};
    }
    coded_left = current_header.stored_size - 2 - 4 * int32_t(node_count);
    damaged_tree = false;
    for (int16_t i = 0; i < usable_nodes; ++i)
        for (int16_t child : nodes[i].child) damaged_tree = damaged_tree || child >= usable_nodes || child < end_of_file_leaf;
    fill_lookup(0, 0, 0);
    fill_quick_pairs();
    return true;
}

// Takes the next coded byte into the bits held; false when the member's
// coded bytes are used up or the file has ended under them: past its end the
// stream gives zeros, which a tree can decode without end into symbols the
// text filter never stops at (carriage returns), for as many bytes as the
// stored size claims.
bool take_coded_byte() {
    if (coded_left <= 0 || !pass_batch_before_reading(1)) return false;  // the stream is settled here
    --coded_left;
    int16_t b = next_stored_byte();
    if (b == -1 || archive_stopped) return false;
    held |= uint32_t(b) << held_count;
    held_count += 8;
    return true;
}

// The stream brought to where the bits used leave it: the whole bytes read
// ahead and not used are given back, the others taken.
void settle_stream() {
    int unused = held_count / 8 < ahead_taken ? held_count / 8 : ahead_taken;
    held_count -= 8 * unused;
    if (held_count < 32) held &= (uint32_t(1) << held_count) - 1;
    take_stored_bytes(int16_t(ahead_taken - unused));
    coded_left -= ahead_taken - unused;
    ahead_left = ahead_taken = 0;
}

// Reads ahead as far as the buffer goes, the coded bytes last and the
// member stays above its last ten bytes (text/last_ten_bytes.h).
void look_ahead() {
    int32_t room = stored_bytes_ahead(), coded = coded_left > 0 ? coded_left : 0;
    ahead = stored_bytes_at();
    ahead_left = int(room < coded ? room : coded);
}

// At least n bits held; false when the coded data ends first.
bool hold_bits(int n) {
    while (held_count < n) {
        if (ahead_left == 0) {
            settle_stream();
            look_ahead();
            // Too little to read ahead for the bits wanted: one byte taken
            // from the stream itself (so the loop goes on).
            if (held_count + 8 * ahead_left < n) {
                ahead_left = 0;
                if (!take_coded_byte()) return false;
                continue;
            }
        }
        while (held_count <= 24 && ahead_left > 0) {
            held |= uint32_t(*ahead++) << held_count;
            held_count += 8;
            --ahead_left;
            ++ahead_taken;
        }
    }
    return true;
}

enum class decoded { symbol, end, damaged };

// The rest of a code longer than the table, bit by bit from the node; bits
// counts those it takes.
decoded walk_from(int16_t index, int16_t& symbol, int& bits) {
    while (index >= 0) {
        if (!hold_bits(1)) return decoded::end;
        if (index >= usable_nodes) return decoded::damaged;  // a child beyond the tree
        index = nodes[index].child[held & 1];
        held >>= 1;
        --held_count;
        ++bits;
    }
    symbol = leaf_symbol(index);
    return symbol == -1 ? decoded::end : decoded::symbol;
}

// The next symbol that is not a byte: above 256 from a damaged tree.
decoded next_other_symbol(const lookup_entry& entry, int16_t& symbol, int& bits) {
    if (entry.end == path_end::damaged) return decoded::damaged;
    if (entry.end == path_end::node) return walk_from(entry.value, symbol, bits);
    symbol = entry.value;
    return symbol == -1 ? decoded::end : decoded::symbol;
}

// Passes the batch on with the stream settled; false when the decoder ends.
bool pass_settled() {
    settle_stream();
    return pass_batch();
}

// One symbol the whole way: more bits from the stream, a long code, a leaf
// other than a byte. code_bits counts the bits its code took.
decoded decode_one(int16_t& symbol, int& code_bits) {
    const lookup_entry* entry = &lookup[held & ((1u << lookup_bits) - 1)];
    // With fewer bits held than its path takes, an entry may belong to
    // another path: more bits, and look again.
    while (entry->bits > held_count) {
        if (!hold_bits(entry->bits)) return decoded::end;
        entry = &lookup[held & ((1u << lookup_bits) - 1)];
    }
    held >>= entry->bits;
    held_count -= entry->bits;
    code_bits = entry->bits;
    if (entry->end != path_end::byte) return next_other_symbol(*entry, symbol, code_bits);
    symbol = entry->value;
    return decoded::symbol;
}

// A symbol has set the aborted flag: the decoder still decodes the next
// symbol before it looks at the flag, and a child beyond the tree on its way
// is reported.
void decode_after_abort() {
    int16_t symbol = 0;
    int code_bits = 0;
    if (decode_one(symbol, code_bits) == decoded::damaged) report_invalid_archive();
}

}  // namespace

void unsqueeze() {
    if (!read_tree()) return;
    start_batch(output_path::run_length, after_stop::rest_of_byte);
    ahead_left = ahead_taken = 0;
    for (;;) {
        // The common symbols, bytes whose codes fit the table, two at a time
        // where they can, in locals.
        uint32_t bits = held;
        int count = held_count;
        const uint8_t* in = ahead;
        int in_left = ahead_left, in_taken = ahead_taken;
        if (batch_fill == batch_start) start_symbol_batch(count % 8);
        uint8_t* out = symbols_at();
        uint8_t* lengths = symbol_bits_at();
        uint8_t* const out_end = damaged_tree ? out : out + symbol_room();
        while (out_end - out >= 2) {
            if (count <= 24) {
                if (std::endian::native == std::endian::little && in_left >= 4) {
                    // Four bytes at once, as many kept as fit; the bits of
                    // the next byte that spill above them are its own.
                    uint32_t four;
                    std::memcpy(&four, in, sizeof four);
                    bits |= four << count;
                    int taken = (32 - count) / 8;
                    in += taken;
                    in_left -= taken;
                    in_taken += taken;
                    count += 8 * taken;
                } else {
                    for (; count <= 24 && in_left > 0; --in_left, ++in_taken, count += 8) bits |= uint32_t(*in++) << count;
                }
            }
            uint32_t entry = quick_pairs[bits & ((1u << quick_bits) - 1)];
            int both = int(entry >> 20) & 63;
            if (both > count) break;
            int first = int(entry >> 16) & 15, bytes = int(entry >> 26);
            out[0] = uint8_t(entry);
            out[1] = uint8_t(entry >> 8);
            lengths[0] = uint8_t(first);
            lengths[1] = uint8_t(both - first);
            out += bytes;
            lengths += bytes;
            bits >>= both;
            count -= both;
        }
        held = count < 32 ? bits & ((uint32_t(1) << count) - 1) : bits;
        held_count = count;
        ahead = in;
        ahead_left = in_left;
        ahead_taken = in_taken;
        add_symbols(int(out - symbols_at()));

        // One symbol the whole way: more bits from the stream, a long code,
        // a leaf other than a byte, or a full batch.
        int start_bits = held_count % 8;  // of the byte the symbol starts in
        int16_t s = 0;
        int code_bits = 0;
        decoded got = decode_one(s, code_bits);
        // A child beyond the tree is reported even with the aborted flag
        // set: the flag is looked at once a symbol has been decoded.
        if (got == decoded::damaged) {
            if (pass_settled()) report_invalid_archive();
            return;
        }
        if (got == decoded::end || aborted) break;
        if (s > 255) {
            // Only a damaged tree has symbols above 256: passed on one at a time.
            if (!pass_settled()) return;
            unpack_rle(s);
            continue;  // with the flag set, the next symbol is decoded before the loop ends
        }
        if (symbol_room() == 0) {
            settle_stream();
            if (!make_symbol_room()) return;
        }
        bool first = batch_fill == batch_start;
        *symbols_at() = uint8_t(s);
        *symbol_bits_at() = uint8_t(code_bits);
        add_symbols(1);
        if (first) start_symbol_batch(start_bits);
        if (damaged_tree && !pass_settled()) {
            if (aborted) decode_after_abort();
            return;
        }
    }
    pass_settled();
}
