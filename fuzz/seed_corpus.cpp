// Seeds the fuzz corpora. From the archives given: each member's stored bytes
// go to the corpus of the decoder that takes its method, after the options
// byte the decoder targets read first (once with the lines shown, once not);
// each whole archive goes to the corpora of the two header readers; and each
// small member, alone in an archive, to the visit's. Made here: visits to a
// member of every method the test encoder writes, paged with every answer to
// the More prompt and stopped by the line limit, a member of control bytes,
// and telnet sessions.
// Usage: seed_corpus OUT_DIR ARCHIVE ...
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz/visit_input.h"
#include "tests/encoder/crc16.h"
#include "tests/encoder/member_encoder.h"
#include "tests/support/arc_builder.h"

namespace {

constexpr unsigned char arc_marker = 0x1A;
constexpr size_t header_bytes = 29;
constexpr size_t old_header_bytes = 25;
constexpr size_t visit_member_most = 3000;  // stored bytes of a member visited alone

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

// Visits to a one-member archive. Paged: ten lines to a page, the member
// viewed with Enter, Y and N at its More prompts, viewed again with NS, then
// Q. Limited: no More prompt, the visit's line limit of 20 reached.
const std::string paged_keys = "\r\rv\r\ry\rn\rv\rns\rq\r\r";
const std::string limited_keys = "\r\rv\rq\r\r";
constexpr int paged_length = 10;
constexpr int paged_limit = 500;
constexpr int unpaged_length = 39;
constexpr int small_limit = 20;

void put_visits(const std::filesystem::path& out, const std::string& name, const std::string& archive) {
    put(out / "fuzz_visit", name + "-paged", make_visit_input(paged_length, paged_limit, paged_keys, archive));
    put(out / "fuzz_visit", name + "-limited", make_visit_input(unpaged_length, small_limit, limited_keys, archive));
}

void seed_from_archive(const std::filesystem::path& out, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string base = std::filesystem::path(path).filename().string();
    put(out / "fuzz_listing", base, archive);
    put(out / "fuzz_member_headers", base, archive);
    size_t at = 0;
    for (int n = 0; at + 2 <= archive.size() && static_cast<unsigned char>(archive[at]) == arc_marker; ++n) {
        int method = static_cast<unsigned char>(archive[at + 1]);
        size_t header = method == 1 ? old_header_bytes : header_bytes;
        if (method == 0 || at + header > archive.size()) break;
        size_t stored = le32(archive, at + 15);
        if (at + header + stored > archive.size()) break;
        std::string name = base + "-" + std::to_string(n);
        std::string target;
        char options = 0;
        if (target_of(method, target, options)) {
            std::string data = archive.substr(at + header, stored);
            put(out / target, name, options + data);
            put(out / target, name + "-shown", char(options | option_shown) + data);
        }
        if (stored <= visit_member_most) put_visits(out, name, archive.substr(at, header + stored) + arc_end());
        at += header + stored;
    }
}

// Forty short lines, runs of dashes among them for the packing stage.
std::string seed_text() {
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += "Line " + std::to_string(i) + " of the seed text, the same words again and again.\r\n";
        if (i % 8 == 0) text += std::string(40, '-') + "\r\n";
    }
    return text;
}

void seed_every_method(const std::filesystem::path& out) {
    const std::string text = seed_text();
    for (uint8_t method = 1; method <= 9; ++method) {
        std::optional<std::string> stored = encode_member(method, text);
        if (!stored) continue;
        arc_member m;
        m.method = method;
        m.name = "TEXT.TXT";
        m.data = *stored;
        m.uncompressed_size = int32_t(text.size());
        m.crc = arc_crc16(text);
        put_visits(out, "method-" + std::to_string(method), arc_entry(m) + arc_end());
    }
    arc_member data;
    data.name = "DATA.TXT";
    for (int i = 0; i < 600; ++i) data.data += char(1 + i % 8);
    put_visits(out, "not-text", arc_entry(data) + arc_end());
}

// What a caller's telnet client sends: text with CR LF and CR NUL, an
// opening (DO ECHO, DO and WILL SUPPRESS-GO-AHEAD, WILL TERMINAL-TYPE and
// NAWS with its window size), refusals, a doubled 0xFF, a flood of toggles.
void seed_telnet(const std::filesystem::path& out) {
    const std::string iac = "\xFF";
    const std::string will = iac + "\xFB", wont = iac + "\xFC", do_ = iac + "\xFD", dont = iac + "\xFE";
    const std::string text = std::string("dir\r\nview *.txt\r", 16) + std::string(1, '\0') + "y\r";
    const std::string opening = do_ + "\x01" + do_ + "\x03" + will + "\x03" + will + "\x18" + will + "\x1F" + iac +
                                "\xFA\x1F" + std::string("\0\x50\0\x18", 4) + iac + "\xF0";
    const std::string refusals = dont + "\x01" + wont + "\x03" + do_ + "\x05" + iac + "\xF1" + iac + iac + "x";
    std::string flood;
    for (int i = 0; i < 100; ++i) flood += do_ + "\x01" + dont + "\x01" + will + char(i) + "a";
    put(out / "fuzz_telnet", "text", std::string(1, '\0') + text);
    put(out / "fuzz_telnet", "opening", "\x05" + opening + text);
    put(out / "fuzz_telnet", "refusals", "\x37" + opening + refusals + text);
    put(out / "fuzz_telnet", "flood", "\xC3" + flood);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::filesystem::path out = argv[1];
    for (int a = 2; a < argc; ++a) seed_from_archive(out, argv[a]);
    seed_every_method(out);
    seed_telnet(out);
    return 0;
}
