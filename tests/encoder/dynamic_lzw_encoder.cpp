// crunch_dynamic and the code packer.
#include "tests/encoder/dynamic_lzw_encoder.h"

#include <vector>

namespace {

constexpr int start_width = 9;
// Codes 0 to 255 are the single bytes and 256 is CLEAR, so new strings start here.
constexpr int first_free_entry = 257;
constexpr int codes_per_group = 8;  // a whole group of width bytes holds eight codes

// The groups being written, and the decoder's view of the table that sets
// each code's width.
struct code_writer {
    int max_width = 12;
    int table_limit = 4096;
    int width = start_width;
    int largest_code = (1 << start_width) - 1;
    int free_entry = first_free_entry;
    bool clear_pending = false;
    bool first_code = true;
    std::vector<uint8_t> group;  // the group being filled, width bytes
    int codes_in_group = codes_per_group;  // the start counts as a used-up group
    int bits_in_group = 0;
    std::string out;
};

// The last group loses its unused bytes: three 9-bit codes fill 27 bits and take 4 bytes. Earlier
// groups go out whole, padding included.
void finish_group(code_writer& w, bool last) {
    if (w.group.empty()) return;
    size_t bytes = last ? size_t((w.bits_in_group + 7) / 8) : w.group.size();
    w.out.append(reinterpret_cast<const char*>(w.group.data()), bytes);
    w.group.clear();
}

void start_group(code_writer& w) {
    // The old group must go out before the width changes, since its buffer was sized for the old
    // width.
    finish_group(w, false);
    if (w.free_entry > w.largest_code) {
        ++w.width;
        // At the greatest width the bound is table_limit, which free_entry can reach but not pass,
        // so the width stops growing.
        w.largest_code = w.width == w.max_width ? w.table_limit : (1 << w.width) - 1;
    }
    if (w.clear_pending) {
        w.width = start_width;
        w.largest_code = (1 << start_width) - 1;
        w.clear_pending = false;
    }
    w.group.assign(size_t(w.width), 0);
    w.codes_in_group = 0;
    w.bits_in_group = 0;
}

void write_code(code_writer& w, uint16_t code) {
    // A width change cannot happen inside a group, so a part-filled one is left with zero padding.
    // At 9 bits free_entry reaches 512 after 256 codes, and the 257th is written in 10 bits.
    if (w.codes_in_group == codes_per_group || w.clear_pending || w.free_entry > w.largest_code) start_group(w);
    for (int bit = 0; bit < w.width; ++bit, ++w.bits_in_group)
        if (code & (1u << bit)) w.group[size_t(w.bits_in_group / 8)] |= uint8_t(1u << (w.bits_in_group % 8));
    ++w.codes_in_group;
    // The first code has no predecessor and so adds no table entry.
    if (w.first_code) {
        w.first_code = false;
    } else if (code == clear_code_value && !w.clear_pending) {
        // One below the first free entry: the code after CLEAR creates no string, but its
        // increment below brings the count to 257.
        w.free_entry = clear_code_value;
        w.clear_pending = true;
    } else if (w.free_entry < w.table_limit) {
        ++w.free_entry;
    }
}

code_writer make_writer(int max_width) {
    code_writer w;
    w.max_width = max_width;
    w.table_limit = 1 << max_width;
    return w;
}

}  // namespace

std::string pack_dynamic_codes(const std::vector<uint16_t>& codes, int max_width) {
    code_writer w = make_writer(max_width);
    for (uint16_t code : codes) write_code(w, code);
    finish_group(w, true);
    return w.out;
}

// Greedy matching: current is the code of the longest known string so far. For "aaa" it writes 97,
// records "aa" as 257, then matches it and writes 257.
std::string crunch_dynamic(std::string_view data, int max_width) {
    code_writer w = make_writer(max_width);
    if (!data.empty()) {
        int limit = 1 << max_width;
        std::vector<int> extended(size_t(limit) * 256, -1);  // [code, byte]: its extension's code
        int next_code = first_free_entry;
        int current = static_cast<unsigned char>(data[0]);
        for (size_t i = 1; i < data.size(); ++i) {
            int c = static_cast<unsigned char>(data[i]);
            int longer = extended[size_t(current) * 256 + size_t(c)];
            if (longer >= 0) {
                current = longer;
                continue;
            }
            write_code(w, uint16_t(current));
            if (next_code < limit) extended[size_t(current) * 256 + size_t(c)] = next_code++;
            current = c;
        }
        write_code(w, uint16_t(current));
    }
    finish_group(w, true);
    return w.out;
}
