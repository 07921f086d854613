// crunch_static: the slot table kept as the decoder keeps it, so that both
// sides number every string alike; strings are looked up by content.
#include "tests/encoder/static_lzw_encoder.h"

#include <array>
#include <vector>

namespace {

constexpr int slot_count = 4096;
constexpr int probe_step = 101;
constexpr int strings_addable = 3840;  // the slots left after the 256 single bytes

struct slot {
    bool used = false;
    uint16_t link = 0;  // next slot of the collision chain, 0 for none
};

struct slot_table {
    std::array<slot, slot_count> slots{};
    slot_hash hash = slot_hash::mid_square;
    // Slots go up to 4095, so int16_t holds them and leaves -1 for "no such string".
    std::vector<int16_t> extended = std::vector<int16_t>(slot_count * 256, -1);  // [slot, byte]: its extension's slot
    std::array<uint16_t, 256> single{};  // the slot of each single byte
};

// Single bytes come with predecessor -1, and the sum wraps to 16 bits. For 'A' under mid_square
// the sum is 64, v is 0x840, and its square shifted by 6 and masked gives slot 64.
int hash_of(slot_hash hash, int predecessor, int suffix) {
    uint16_t sum = uint16_t(predecessor + suffix);
    if (hash == slot_hash::multiplicative) return int((uint32_t(sum) * 15073u) & 0xFFFu);
    uint32_t v = uint32_t(sum) | 0x800u;
    return int(((v * v) >> 6) & 0xFFFu);
}

// Needs at least one free slot, or the search for one would not end; strings_addable keeps
// crunch_static within that.
uint16_t add_string(slot_table& t, int predecessor, int suffix) {
    int h = hash_of(t.hash, predecessor, suffix);
    int chosen = h;
    if (t.slots[size_t(h)].used) {
        int end = h;
        while (t.slots[size_t(end)].link != 0) end = t.slots[size_t(end)].link;
        // The search starts 101 past the chain's end, not past the hash, and wraps: an end at 4000
        // tries slot 5 first.
        chosen = (end + probe_step) % slot_count;
        while (t.slots[size_t(chosen)].used) chosen = (chosen + 1) % slot_count;
        t.slots[size_t(end)].link = uint16_t(chosen);
    }
    t.slots[size_t(chosen)].used = true;
    if (predecessor >= 0) t.extended[size_t(predecessor * 256 + suffix)] = int16_t(chosen);
    return uint16_t(chosen);
}

// The order of the bytes matters: a byte whose slot is taken moves on, so another order would give
// other codes.
void fill_single_bytes(slot_table& t) {
    for (int c = 0; c < 256; ++c) t.single[size_t(c)] = add_string(t, -1, c);
}

}  // namespace

std::string pack_static_codes(const std::vector<uint16_t>& codes) {
    std::string out;
    for (size_t i = 0; i < codes.size(); i += 2) {
        uint16_t first = codes[i];
        // The codes 0x123 and 0x456 become the bytes 12 34 56; 0x123 alone becomes 12 30.
        out += char(first >> 4);
        if (i + 1 == codes.size()) {
            out += char((first & 0x0F) << 4);
            break;
        }
        uint16_t second = codes[i + 1];
        out += char(((first & 0x0F) << 4) | (second >> 8));
        out += char(second & 0xFF);
    }
    return out;
}

std::string crunch_static(std::string_view data, slot_hash hash) {
    slot_table t;
    t.hash = hash;
    fill_single_bytes(t);
    std::vector<uint16_t> codes;
    if (!data.empty()) {
        int left = strings_addable;
        int w = t.single[static_cast<unsigned char>(data[0])];
        for (size_t i = 1; i < data.size(); ++i) {
            int c = static_cast<unsigned char>(data[i]);
            int16_t longer = t.extended[size_t(w * 256 + c)];
            if (longer >= 0) {
                w = longer;
                continue;
            }
            codes.push_back(uint16_t(w));
            // With the table full, the strings already there stay in use and no more are added.
            if (left > 0) {
                add_string(t, w, c);
                --left;
            }
            w = t.single[size_t(c)];
        }
        codes.push_back(uint16_t(w));
    }
    return pack_static_codes(codes);
}

// Fills a fresh table, so a hand-made code list can name a byte by the same slot crunch_static
// would give it.
uint16_t single_byte_slot(uint8_t byte, slot_hash hash) {
    slot_table t;
    t.hash = hash;
    fill_single_bytes(t);
    return t.single[byte];
}
