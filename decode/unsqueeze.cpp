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
constexpr int16_t last_byte_symbol = 255;  // symbols 0 to 255 are bytes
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
// bits, with one entry of quick_pairs. An entry packs, low bits first, the
// first byte, the second, the bits of the first code (4 bits), the bits of
// both codes (6 bits) and how many bytes it gives. A path that is no byte
// gives none, and its bits read as more than any held (quick_none).
constexpr int quick_bits = 11;
constexpr int pair_second_shift = 8, pair_first_bits_shift = 16, pair_both_bits_shift = 20, pair_bytes_shift = 26;
constexpr uint32_t pair_first_bits_mask = 15, pair_both_bits_mask = 63;
constexpr uint32_t quick_none = pair_both_bits_mask << pair_both_bits_shift;
uint32_t quick_pairs[1 << quick_bits];

uint32_t quick_pair(uint8_t first, uint8_t second, uint32_t first_bits, uint32_t both_bits, uint32_t bytes) {
    return uint32_t(first) | uint32_t(second) << pair_second_shift | first_bits << pair_first_bits_shift |
           both_bits << pair_both_bits_shift | bytes << pair_bytes_shift;
}
inline uint8_t pair_first(uint32_t pair) { return uint8_t(pair); }
inline uint8_t pair_second(uint32_t pair) { return uint8_t(pair >> pair_second_shift); }
inline int pair_first_bits(uint32_t pair) { return int(pair >> pair_first_bits_shift & pair_first_bits_mask); }
inline int pair_both_bits(uint32_t pair) { return int(pair >> pair_both_bits_shift & pair_both_bits_mask); }
inline int pair_bytes(uint32_t pair) { return int(pair >> pair_bytes_shift); }

// The coded bits held and the bytes of the buffer that may be read ahead
// into them: the decoder's state between symbols, and the quick loop's copy
// in locals while it runs.
constexpr int held_room = 32;  // bits a held word has room for
constexpr int byte_bits = 8;
struct coded_bits {
    uint32_t held = 0;  // coded bits not yet used, the next one lowest; those above count are 0
    int count = 0;      // how many
    const uint8_t* ahead = nullptr;  // the next byte of the buffer that may be read ahead
    int ahead_left = 0;              // bytes that may be read ahead from there
    int ahead_taken = 0;             // bytes read ahead and not yet taken from the stream
};
coded_bits coded;
int32_t coded_left = 0;  // coded bytes of the member not yet taken

// The low n bits of the value (n 0 to 32).
inline uint32_t low_bits(uint32_t value, int n) { return n < held_room ? value & ((uint32_t(1) << n) - 1) : value; }
// The next n bits held, the first lowest.
inline uint32_t peek_bits(const coded_bits& c, int n) { return low_bits(c.held, n); }
inline void drop_bits(coded_bits& c, int n) {
    c.held >>= n;
    c.count -= n;
}
// Room for a whole byte above the bits held.
inline bool byte_fits(const coded_bits& c) { return c.count <= held_room - byte_bits; }
inline void read_ahead_byte(coded_bits& c) {
    c.held |= uint32_t(*c.ahead++) << c.count;
    c.count += byte_bits;
    --c.ahead_left;
    ++c.ahead_taken;
}
// The quick loop's read ahead: as many whole bytes as fit. Four bytes at
// once where the host and the buffer allow, as many kept as fit; the bits
// of the next byte that spill above them are its own, and the bits above
// the count are cleared when the loop ends (keep_held_bits).
[[gnu::always_inline]] inline void fill_quickly(coded_bits& c) {
    if (!byte_fits(c)) return;
    if (std::endian::native == std::endian::little && c.ahead_left >= 4) {
        uint32_t four;
        std::memcpy(&four, c.ahead, sizeof four);
        c.held |= four << c.count;
        int taken = (held_room - c.count) / byte_bits;
        c.ahead += taken;
        c.ahead_left -= taken;
        c.ahead_taken += taken;
        c.count += byte_bits * taken;
    } else {
        while (byte_fits(c) && c.ahead_left > 0) read_ahead_byte(c);
    }
}
inline void keep_held_bits(coded_bits& c) { c.held = low_bits(c.held, c.count); }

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
            bool is_byte = symbol >= 0 && symbol <= last_byte_symbol;
            entry = {symbol, uint8_t(length), is_byte ? path_end::byte : path_end::leaf};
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
        quick_pairs[pattern] =
            quick_pair(uint8_t(first.value), pair ? uint8_t(second.value) : 0, first.bits, total, pair ? 2 : 1);
    }
}

// Reads N and the nodes; false (after the report) when N is out of range,
// and false when the archive ends inside the count or the tree.
bool read_tree() {
    coded.held = 0;
    coded.count = 0;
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
    coded.held |= uint32_t(b) << coded.count;
    coded.count += byte_bits;
    return true;
}

// The stream brought to where the bits used leave it: the whole bytes read
// ahead and not used are given back, the others taken.
void settle_stream() {
    int whole = coded.count / byte_bits;
    int unused = whole < coded.ahead_taken ? whole : coded.ahead_taken;
    coded.count -= byte_bits * unused;
    keep_held_bits(coded);
    take_stored_bytes(int16_t(coded.ahead_taken - unused));
    coded_left -= coded.ahead_taken - unused;
    coded.ahead_left = coded.ahead_taken = 0;
}

// Reads ahead as far as the buffer goes, the coded bytes last and the
// member stays above its last ten bytes (text/last_ten_bytes.h).
void look_ahead() {
    int32_t room = stored_bytes_ahead(), left = coded_left > 0 ? coded_left : 0;
    coded.ahead = stored_bytes_at();
    coded.ahead_left = int(room < left ? room : left);
}

// At least n bits held; false when the coded data ends first.
bool hold_bits(int n) {
    while (coded.count < n) {
        if (coded.ahead_left == 0) {
            settle_stream();
            look_ahead();
            // Too little to read ahead for the bits wanted: one byte taken
            // from the stream itself (so the loop goes on).
            if (coded.count + byte_bits * coded.ahead_left < n) {
                coded.ahead_left = 0;
                if (!take_coded_byte()) return false;
                continue;
            }
        }
        while (byte_fits(coded) && coded.ahead_left > 0) read_ahead_byte(coded);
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
        index = nodes[index].child[peek_bits(coded, 1)];
        drop_bits(coded, 1);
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
    const lookup_entry* entry = &lookup[peek_bits(coded, lookup_bits)];
    // With fewer bits held than its path takes, an entry may belong to
    // another path: more bits, and look again.
    while (entry->bits > coded.count) {
        if (!hold_bits(entry->bits)) return decoded::end;
        entry = &lookup[peek_bits(coded, lookup_bits)];
    }
    drop_bits(coded, entry->bits);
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

// The common symbols, bytes whose codes fit the table, two at a time where
// they can, into the batch while it has room for two (none with a damaged
// tree), with the bits in locals.
void decode_quick_symbols() {
    coded_bits c = coded;
    if (batch_fill == batch_start) start_symbol_batch(c.count % byte_bits);
    uint8_t* out = symbols_at();
    uint8_t* lengths = symbol_bits_at();
    uint8_t* const out_end = damaged_tree ? out : out + symbol_room();
    while (out_end - out >= 2) {
        fill_quickly(c);
        uint32_t pair = quick_pairs[peek_bits(c, quick_bits)];
        int both = pair_both_bits(pair);
        if (both > c.count) break;
        int first = pair_first_bits(pair), bytes = pair_bytes(pair);
        out[0] = pair_first(pair);
        out[1] = pair_second(pair);
        lengths[0] = uint8_t(first);
        lengths[1] = uint8_t(both - first);
        out += bytes;
        lengths += bytes;
        drop_bits(c, both);
    }
    keep_held_bits(c);
    coded = c;
    add_symbols(int(out - symbols_at()));
}

}  // namespace

void unsqueeze() {
    if (!read_tree()) return;
    start_batch(output_path::run_length, after_stop::rest_of_byte);
    coded.ahead_left = coded.ahead_taken = 0;
    for (;;) {
        decode_quick_symbols();

        // One symbol the whole way: more bits from the stream, a long code,
        // a leaf other than a byte, or a full batch.
        int start_bits = coded.count % byte_bits;  // of the byte the symbol starts in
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
        if (s > last_byte_symbol) {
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
