// unsqueeze: read_tree, then next_symbol until the end-of-file symbol.
//
// The coded bytes are the member's stored bytes after the count and the tree.
// Those are read without lowering member_remaining, so member_remaining runs
// 2 + 4 x N bytes past the member's data; the decoder keeps its own count of
// coded bytes so that it never decodes what follows the member (archivers
// write members whose coded bits end inside the end-of-file code).
#include "decode/unsqueeze.h"

#include "archive/member_stream.h"
#include "decode/run_length.h"
#include "door/door_state.h"

namespace {

constexpr int16_t max_nodes = 256;
constexpr int16_t end_of_file_leaf = -257;  // child value of symbol 256
constexpr int16_t end_of_file_symbol = 256;
constexpr int16_t bits_per_byte = 8;
constexpr int16_t no_byte_yet = 99;  // bit position at the start: the first bit fetches a byte

struct node {
    int16_t child[2];  // >= 0: a node index; < 0: a leaf of symbol -(c + 1)
};

node nodes[max_nodes + 1];  // the tree, node 0 the root
int16_t node_count = 0;     // N as read
int16_t usable_nodes = 1;   // nodes that were read (node 0 alone when N is 0); no other is used
uint16_t current_byte = 0;  // the coded byte, shifted right once per bit used
uint16_t bit_position = 0;  // bits used from current_byte
int32_t coded_left = 0;     // coded bytes of the member not yet taken

int16_t le16_signed(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }

// Reads N and the nodes; false (after the report) when N is out of range,
// and false when the archive ends inside the count or the tree.
bool read_tree() {
    bit_position = no_byte_yet;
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
    return true;
}

// The next coded byte, or -1 when the member's coded bytes are used up or
// the file has ended under them: past its end the stream gives zeros, which a
// tree can decode without end into symbols the text filter never stops at
// (carriage returns), for as many bytes as the stored size claims.
int16_t next_coded_byte() {
    if (coded_left <= 0) return -1;
    --coded_left;
    int16_t b = next_stored_byte();
    return archive_stopped ? int16_t(-1) : b;
}

// A symbol 0 to 255 (or above 256 from a damaged tree), or -1 for the
// end-of-file symbol and the end of the coded data. The bit state is worked
// on in locals and stored back on every way out.
int16_t next_symbol() {
    int16_t index = 0;
    uint16_t bits = current_byte;
    uint16_t position = bit_position;
    while (index >= 0) {
        ++position;
        if (position >= bits_per_byte) {
            int16_t b = next_coded_byte();
            if (b == -1) {
                bit_position = position;
                return -1;
            }
            bits = uint16_t(b);
            position = 0;
        } else {
            bits = uint16_t(bits >> 1);
        }
        if (index >= usable_nodes) {  // a child beyond the tree: damaged data
            current_byte = bits;
            bit_position = position;
            report_invalid_archive();
            return -1;
        }
        index = nodes[index].child[bits & 1];
    }
    current_byte = bits;
    bit_position = position;
    int32_t symbol = -(int32_t(index) + 1);
    return symbol == end_of_file_symbol ? int16_t(-1) : int16_t(symbol);
}

}  // namespace

void unsqueeze() {
    if (!read_tree()) return;
    for (;;) {
        int16_t s = next_symbol();
        if (s == -1 || aborted) return;
        unpack_rle(s);
    }
}
