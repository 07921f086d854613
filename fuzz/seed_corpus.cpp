// Seeds the fuzz corpora from archives: for each member, its stored bytes go
// to the corpus of the decoder that takes its method, after the options byte
// the decoder targets read first (once with the lines shown, once not), and
// each whole archive goes to the corpora of the two header readers and,
// with a page length, a line limit and keys before it, to the visit's.
// Usage: seed_corpus OUT_DIR ARCHIVE ...
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr unsigned char arc_marker = 0x1A;
constexpr size_t header_bytes = 29;
constexpr size_t old_header_bytes = 25;

void put(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

constexpr char option_shown = char(0x80);

// The corpus for a method, and the options byte that picks it there.
bool target_of(int method, std::string& target, char& options) {
    options = 0;
    if (method == 1 || method == 2) target = "fuzz_stored";
    else if (method == 3) target = "fuzz_packed";
    else if (method == 4) target = "fuzz_squeezed";
    else if (method >= 5 && method <= 7) target = "fuzz_static_lzw", options = char(method - 5);
    else if (method == 8 || method == 9) target = "fuzz_dynamic_lzw", options = char(method - 8);
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::filesystem::path out = argv[1];
    for (int a = 2; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string base = std::filesystem::path(argv[a]).filename().string();
        put(out / "fuzz_listing", base, archive);
        put(out / "fuzz_member_headers", base, archive);
        // A whole visit: page length 22, a line limit of 500, then the keys
        // (view every member, page on, then leave) and the archive.
        const std::string keys = "\r\rv\r\rv\rns\rv\rn\r\r\r\r\rv\r\r\rq\r";
        put(out / "fuzz_visit", base, std::string{char(22), char(150), char(keys.size())} + keys + archive);
        size_t at = 0;
        for (int n = 0; at + 2 <= archive.size() && static_cast<unsigned char>(archive[at]) == arc_marker; ++n) {
            int method = static_cast<unsigned char>(archive[at + 1]);
            size_t header = method == 1 ? old_header_bytes : header_bytes;
            if (method == 0 || at + header > archive.size()) break;
            size_t stored = le32(archive, at + 15);
            if (at + header + stored > archive.size()) break;
            std::string target;
            char options = 0;
            if (target_of(method, target, options)) {
                std::string data = archive.substr(at + header, stored);
                std::string name = base + "-" + std::to_string(n);
                put(out / target, name, options + data);
                put(out / target, name + "-shown", char(options | option_shown) + data);
            }
            at += header + stored;
        }
    }
    return 0;
}
