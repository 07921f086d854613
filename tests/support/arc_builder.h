// Hand-made ARC archives for tests: headers with chosen fields, members with
// chosen stored bytes, damage where a test wants it; and a scratch folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct arc_member {
    uint8_t method = 2;
    std::string name = "A.TXT";  // up to 13 bytes of the name field; NUL-filled
    std::string data;            // the stored bytes
    std::optional<int32_t> stored_size;        // unset: the data's length
    std::optional<int32_t> uncompressed_size;  // unset: the stored size
    uint16_t date = 0x5496;      // 04-22-22
    uint16_t time = 0x6000;      // 12:00:00
    uint16_t crc = 0x1234;
};

// The header (29 bytes, or 25 for method 1) and the stored data.
std::string arc_entry(const arc_member& m);
// The end of an archive.
inline std::string arc_end() { return std::string("\x1A\x00", 2); }

// A fresh scratch folder for one test; removed by remove_scratch.
std::string make_scratch();
void remove_scratch(const std::string& dir);

void write_file(const std::string& path, const std::string& bytes);
std::string read_whole_file(const std::string& path);

// Whether a program is on PATH.
bool have_program(const std::string& name);
