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

#include "fuzz/caller_script.h"
#include "fuzz/serial_input.h"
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

std::string seed_archive(uint8_t method, const std::string& text) {
    std::optional<std::string> stored = encode_member(method, text);
    if (!stored) return {};
    arc_member m;
    m.method = method;
    m.name = "TEXT.TXT";
    m.data = *stored;
    m.uncompressed_size = int32_t(text.size());
    m.crc = arc_crc16(text);
    return arc_entry(m) + arc_end();
}

void seed_every_method(const std::filesystem::path& out) {
    const std::string text = seed_text();
    for (uint8_t method = 1; method <= 9; ++method) {
        std::string archive = seed_archive(method, text);
        if (!archive.empty()) put_visits(out, "method-" + std::to_string(method), archive);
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

// A caller's block: the header, then records.
// The caller's line takes 2400 bytes a second unless a speed is given (an index of caller_speeds).
std::string caller_header(int time_limit, bool stays, int start_minute = 12 * 60, int speed = 8) {
    return {char(time_limit | (stays ? caller_stays : 0)), char(start_minute / caller_minutes_per_step), char(speed)};
}

std::string record(caller_record kind, int p) { return std::string(1, char(caller_record_byte(kind, p))); }

std::string typed(std::string_view text) {
    std::string records;
    for (size_t at = 0; at < text.size(); at += 32) {
        std::string_view part = text.substr(at, 32);
        records += record(record_type, int(part.size()) - 1);
        records.append(part);
    }
    return records;
}

// The record of the key caller_keys holds.
std::string key(std::string_view k) {
    for (int p = 0; p < 16; ++p)
        if (caller_keys[p] == k) return record(record_key, p);
    return typed(k);
}

// The record that waits for about `bytes` of output.
std::string after(int bytes) {
    int p = 0;
    while (p < 31 && (p + 1) * (p + 1) * after_unit < bytes) ++p;
    return record(record_after, p);
}

std::string step(caller_record kind, int64_t ms) {
    int p = 0;
    while (p < 31 && caller_steps_ms[p] < ms) ++p;
    return record(kind, p);
}

// Visits with the caller on the line and no local keys: the caller answers
// the prompts (the listing, view, every member), and meanwhile...
void seed_caller_visits(const std::filesystem::path& out) {
    // Far more than the line holds ahead of the caller (about 16 KB), squashed small.
    std::string text;
    for (int i = 0; i < 12; ++i) text += seed_text();
    const std::string archive = seed_archive(9, text);
    const std::string view = "\r\rv\r";     // the listing, every member, view the first
    const std::string non_stop = view + "ns\r";  // and non-stop at its first More prompt
    struct visit {
        const char* name;
        int page_length;
        std::string block;
    };
    const visit visits[] = {
        // ...stops the member with Ctrl-K, then quits at its prompt
        {"caller-ctrl-k", 20,
         caller_header(10, false) + typed(non_stop) + after(5000) + key("\x0B") + step(record_pause, 10000) +
             typed("q\r") + step(record_pause, 1000)},
        // ...holds it with XOFF for half a minute, then stops reading for a
        // while (the line held), takes it again and hangs up mid-member
        {"caller-xoff", 20,
         caller_header(10, false) + typed(non_stop) + after(3000) + key("\x13") + step(record_pause, 30000) +
             key("\x11") + after(2000) + record(record_read, 0) + step(record_pause, 45000) + record(record_read, 1) +
             after(3000) + record(record_hang_up, 0)},
        // ...hangs up in the middle of the member
        {"caller-hang-up", 20, caller_header(10, false) + typed(non_stop) + after(5000)},
        // ...on a 300 baud line, hangs up just after the time limit has
        // ended the visit, while the rest is still on its way
        {"caller-hang-up-after-time-limit", 20,
         caller_header(1, false, 12 * 60, 1) + typed(non_stop) + step(record_pause, 61000) + step(record_pause, 1000)},
        // ...is away for a minute and a half while the member is paged: the
        // time limit comes at the More prompt
        {"caller-time-at-more", 10,
         caller_header(1, true) + typed(view) + after(300) + step(record_jump, 90000) + typed("\r\r\r")},
        // ...says nothing more: the time limit ends the wait at the prompt,
        // just before midnight
        {"caller-time-at-prompt", 10, caller_header(2, true, 1434) + typed("\r")},
        // ...stops reading and never reads again: the line is held until the time runs out
        {"caller-stalled", 20, caller_header(1, true) + typed(non_stop) + after(100) + record(record_read, 0)},
        // ...floods the line with type-ahead, abort markers, telnet commands and Ctrl-C
        {"caller-flood", 10,
         caller_header(5, true) + typed("\r") + record(record_flood, 31) + "x" + record(record_flood, 3) + "\xE3" +
             typed("\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0\xFF\xFB\x01") + key("\x03")},
    };
    for (const visit& v : visits)
        put(out / "fuzz_visit", v.name, make_visit_input(v.page_length, 920, "", archive, v.block));
}

std::string op(serial_operation kind, int p = 0) { return std::string(1, char(serial_op(kind, p))); }

std::string serial_write_of(int length) { return op(serial_write_op) + char(length); }

std::string serial_typed(std::string_view bytes) {
    std::string ops;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        std::string_view part = bytes.substr(at, 16);
        ops += op(serial_type, int(part.size()) - 1);
        ops.append(part);
    }
    return ops;
}

// Driver runs: port 1 opened with the table's settings, a caller at 2400
// bytes a second (speed 8) and ten minutes left unless said otherwise.
void seed_serial(const std::filesystem::path& out) {
    const std::string header = "\x8A";
    const std::string open1 = op(serial_open, 1) + '\0';
    struct run {
        const char* name;
        std::string ops;
    };
    const run runs[] = {
        {"write-and-read", header + open1 + serial_write_of(200) + serial_typed("hello") + op(serial_read_op) +
                               serial_write_of(255) + op(serial_wait_low) + op(serial_wait_empty) + op(serial_close)},
        // XOFF holds the output until the next byte, which is dropped
        {"xoff", header + open1 + op(serial_key, 0) + serial_write_of(100) + op(serial_points, 15) +
                     serial_typed("a") + op(serial_read_op) + op(serial_wait_empty) + op(serial_close)},
        // Clear To Send off, a full ring, then the caller's Ctrl-K
        {"cts-and-ctrl-k", header + open1 + op(serial_status, 1) + serial_write_of(255) + serial_write_of(255) +
                               op(serial_key, 2) + op(serial_status, 3) + serial_write_of(50) + op(serial_kick) +
                               op(serial_wait_empty) + op(serial_close)},
        // a board's registers with the latch selected, COMIRQ=3 on port 2
        {"board-registers", header + op(serial_board) + "\x9B\x04\x05\x30\x01\xB8" + op(serial_open, 2) + '\1' +
                                serial_write_of(80) + op(serial_close)},
        // no carrier at open: the port is put back and the run stays local
        {"no-carrier", header + op(serial_status, 2) + open1 + op(serial_close)},
        // a second open closes the first; port 5 with COMBASE and COMIRQ
        {"second-open", header + open1 + serial_write_of(60) + op(serial_open, 5) + '\5' + serial_write_of(60) +
                            op(serial_open, 6) + '\x0D' + op(serial_close)},
        // framing errors, 320 bytes unread, the abort marker, a local flush
        {"receive-flood", header + open1 + op(serial_error, 4) + serial_typed(std::string(320, 'r')) +
                              op(serial_key, 3) + op(serial_read_op) + op(serial_flush) + op(serial_close)},
        // the caller stops reading: the line is held until the minute has run out
        {"held", "\x81" + open1 + op(serial_caller_reads, 0) + serial_write_of(255) + serial_write_of(255) +
                     op(serial_wait_low) + op(serial_clock, 9) + serial_write_of(255) + op(serial_wait_empty) +
                     op(serial_close)},
        // the caller hangs up while output waits
        {"hang-up", header + open1 + serial_write_of(255) + op(serial_status, 7) + serial_write_of(255) +
                        op(serial_wait_empty) + op(serial_read_op) + op(serial_close)},
    };
    for (const run& r : runs) put(out / "fuzz_serial", r.name, r.ops);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::filesystem::path out = argv[1];
    for (int a = 2; a < argc; ++a) seed_from_archive(out, argv[a]);
    seed_every_method(out);
    seed_caller_visits(out);
    seed_telnet(out);
    seed_serial(out);
    return 0;
}
