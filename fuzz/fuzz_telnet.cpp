// The telnet codec alone. The fuzzer's first byte says where the caller's
// bytes (the rest) are cut into reads and how much room each take of the
// answers has. Decoded in those reads and decoded a byte at a time, the data
// and the answers must be the same; no read gives more data than it was
// given; no request gets more than one answer; an unread flood of answers
// loses answers, never data; and the data, encoded and decoded again, comes
// back as it was, less the NUL or line feed after a carriage return.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/line_telnet.h"

namespace {

constexpr uint8_t carriage_return = 13;
constexpr uint8_t line_feed = 10;
constexpr size_t longest_read = 255;  // at most 85 requests: their answers fit the codec's queue
constexpr int opening_offers = 2;
constexpr uint8_t first_verb = 251;  // WILL, WONT, DO, DONT
constexpr uint8_t last_verb = 254;

struct decoded {
    std::string data;
    std::string answers;
};

void take_answers(decoded& d, int room) {
    std::vector<uint8_t> out(static_cast<size_t>(room));
    for (int n; (n = telnet_take_replies(out.data(), room)) > 0;) {
        if (n > room) __builtin_trap();
        d.answers.append(reinterpret_cast<const char*>(out.data()), size_t(n));
    }
}

// Read lengths of 1 to 255 bytes from a small generator seeded by the pattern.
size_t next_read(unsigned& pattern) {
    pattern = pattern * 1103515245u + 12345u;
    return 1 + (pattern >> 16) % longest_read;
}

// Decodes the bytes in reads as a line would, each into a buffer of exactly
// the read's size (the sanitizer sees a write past it); with answer_room 0
// the answers are left unread.
decoded decode(std::string_view bytes, unsigned pattern, bool byte_at_a_time, int answer_room) {
    reset_telnet();
    decoded d;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(byte_at_a_time ? 1 : next_read(pattern), bytes.size() - at);
        std::vector<uint8_t> in(bytes.begin() + long(at), bytes.begin() + long(at + n));
        std::vector<uint8_t> out(n);
        int got = telnet_decode(in.data(), int(n), out.data());
        if (got < 0 || size_t(got) > n) __builtin_trap();
        d.data.append(reinterpret_cast<const char*>(out.data()), size_t(got));
        if (answer_room > 0) take_answers(d, answer_room);
        at += n;
    }
    return d;
}

std::string encode(std::string_view data) {
    std::string wire;
    for (char c : data) {
        uint8_t two[2];
        int n = telnet_encode(uint8_t(c), two);
        if (n != (uint8_t(c) == telnet_iac ? 2 : 1) || two[0] != uint8_t(c) || (n == 2 && two[1] != telnet_iac))
            __builtin_trap();
        wire.append(reinterpret_cast<const char*>(two), size_t(n));
    }
    return wire;
}

std::string without_byte_after_cr(std::string_view data) {
    std::string kept;
    bool after_cr = false;
    for (char c : data) {
        if (after_cr && (c == 0 || c == char(line_feed))) {
            after_cr = false;
            continue;
        }
        kept += c;
        after_cr = c == char(carriage_return);
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return -1;
    unsigned pattern = input[0];
    int answer_room = 1 + input[0] % 16;
    std::string_view bytes(reinterpret_cast<const char*>(input + 1), size - 1);

    decoded in_reads = decode(bytes, pattern, false, answer_room);
    decoded by_bytes = decode(bytes, pattern, true, answer_room);
    if (in_reads.data != by_bytes.data || in_reads.answers != by_bytes.answers) __builtin_trap();

    // Three bytes per answer, and one answer per request at most (a request
    // starts with an IAC), besides the two opening offers.
    size_t requests = size_t(std::count(bytes.begin(), bytes.end(), char(telnet_iac)));
    if (in_reads.answers.size() % 3 != 0 || in_reads.answers.size() / 3 > requests + opening_offers) __builtin_trap();
    for (size_t i = 0; i < in_reads.answers.size(); i += 3)
        if (uint8_t(in_reads.answers[i]) != telnet_iac || uint8_t(in_reads.answers[i + 1]) < first_verb ||
            uint8_t(in_reads.answers[i + 1]) > last_verb)
            __builtin_trap();

    if (decode(bytes, pattern, false, 0).data != in_reads.data) __builtin_trap();

    decoded again = decode(encode(in_reads.data), pattern, false, answer_room);
    if (again.data != without_byte_after_cr(in_reads.data)) __builtin_trap();
    return 0;
}
