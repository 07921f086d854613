// The whole-visit target's input, read by the target and written by the seed
// maker. In order:
//   byte 0      page length, 0 to 39 (a prompt at nearly every line, or rarely)
//   byte 1      line limit, times 4 less 100 (-100 to 920, negative included)
//   byte 2      local key count, 0 to 127
//   bytes 3, 4  the caller's block length (16 bits, low byte first)
//   then the local keys, the caller's block, and the archive (the rest).
// The caller's block is the caller's side of the visit (fuzz/caller_script.h):
// with one, a scripted caller's line is wired, port 1 opened and the clock
// scripted; with none (a block of 0 bytes) the visit is local, on the host's
// clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t visit_header_bytes = 5;
constexpr int visit_page_lengths = 40;
constexpr size_t visit_key_counts = 128;

struct visit_input {
    int page_length;
    int line_limit;
    std::string_view keys;
    std::string_view caller_block;
    std::string_view archive;
};

// False when the bytes are too short for the header or the caller's block.
inline bool read_visit_input(const uint8_t* data, size_t size, visit_input& v) {
    if (size < visit_header_bytes) return false;
    v.page_length = data[0] % visit_page_lengths;
    v.line_limit = int(data[1]) * 4 - 100;
    std::string_view rest(reinterpret_cast<const char*>(data + visit_header_bytes), size - visit_header_bytes);
    size_t keys = data[2] % visit_key_counts;
    if (keys > rest.size()) keys = rest.size();
    size_t block = size_t(data[3]) | size_t(data[4]) << 8;
    if (block > rest.size() - keys) return false;
    v.keys = rest.substr(0, keys);
    v.caller_block = rest.substr(keys, block);
    v.archive = rest.substr(keys + block);
    return true;
}

// The input for a visit (no caller's line for an empty block); line_limit
// is rounded up to a multiple of 4 from -100 to 920, keys are cut to 127.
inline std::string make_visit_input(int page_length, int line_limit, std::string_view keys, std::string_view archive,
                                    std::string_view caller_block = {}) {
    keys = keys.substr(0, visit_key_counts - 1);
    std::string bytes{char(page_length % visit_page_lengths), char(uint8_t((line_limit + 103) / 4)), char(keys.size()),
                      char(caller_block.size() & 0xFF), char(caller_block.size() >> 8 & 0xFF)};
    return bytes.append(keys).append(caller_block).append(archive);
}
