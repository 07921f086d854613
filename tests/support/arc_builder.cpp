// Building archives byte by byte.
#include "tests/support/arc_builder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Builds an archive entry as a byte string, header fields in little-endian order followed by the
// stored data, and supplies the scratch folder and whole-file reads and writes that tests use
// around it. Sizes are written as given, so a header may disagree with its data.
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void put32(std::string& s, int32_t v) {
    // Shifting the unsigned form keeps negative sizes well defined: -2 becomes FE FF FF FF.
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) s += char((u >> (8 * i)) & 0xFF);
}

}  // namespace

std::string arc_entry(const arc_member& m) {
    std::string s;
    s += '\x1A';
    s += char(m.method);
    std::string name = m.name.substr(0, 13);
    // A shorter name is padded with NULs; one of 13 characters fills the field with no terminator.
    name.resize(13, '\0');
    s += name;
    int32_t stored = m.stored_size.value_or(int32_t(m.data.size()));
    put32(s, stored);
    put16(s, m.date);
    put16(s, m.time);
    put16(s, m.crc);
    // Method 1 has no uncompressed size field, so its data starts four bytes earlier.
    if (m.method != 1) put32(s, m.uncompressed_size.value_or(stored));
    return s + m.data;
}

std::string make_scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vosko-test-XXXXXX").string();
    char* dir = mkdtemp(pattern.data());
    return dir ? std::string(dir) : std::string();
}

void remove_scratch(const std::string& dir) {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool have_program(const std::string& name) {
    std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
