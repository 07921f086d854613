// What every fuzz target shares: the door brought up afresh for each input
// (every module reset, the PC model started, a captured console that answers
// any prompt with Ctrl-C), and the fuzzer's bytes as an archive file held in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Every module afresh, the door up; views run without a More prompt.
void start_fuzz_door();

// How a decoder target reads its first byte: bit 7 set, the view's lines are
// shown (the local screen drawn line by line, the line limit counted); clear,
// the line counter stands at 1000, so that the filter classifies every byte
// and stops members but shows nothing, which runs many times faster. Bit 6
// set, the header claims nearly 2 GB of stored data and the file ends after
// the fuzzer's bytes. The low bits pick the method where a target has several.
constexpr uint8_t option_shown = 0x80;
constexpr uint8_t option_past_end = 0x40;
constexpr uint8_t option_method_bits = 0x3F;

struct member_options {
    uint8_t method;
    bool shown;
    bool past_end;
};

// The options a target's first byte gives, for methods first to first + count - 1.
member_options read_options(uint8_t byte, uint8_t first_method, uint8_t methods);

// A name the command line and the DOS model take (FUZZ.ARC in a folder of
// its own) that reads the bytes (an in-memory file).
std::string archive_in_memory(const std::string& bytes);

// The bytes as one member's stored data (followed by another member), viewed
// through the member loop's reader and unpack_member into the text filter.
void view_fuzzed_member(const member_options& options, const uint8_t* data, size_t size);
