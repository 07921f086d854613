// The caller's line's fast path: what the UART's inline THR write reads and
// writes of the host line, so that a byte the serial driver sends (it writes
// THR for every byte the door sends) goes straight into the line's output,
// with no call. Everything here is the host line's own
// (platform/host/line_exchange.cpp) or its character set's
// (platform/host/caller_charset.cpp); it stands here, where the UART and the
// host line may both include it, for that path alone, and nothing else reads
// or changes it.
#pragma once

#include <cstdint>

// The line's output: while the count is above 0 and, less one, below
// `plain_span` (one unsigned comparison: plain_stores_allowed), a byte that
// the caller's character set leaves as it is may be stored at
// bytes[count++], and the line's exchange stays not due, as
// line_send_at_once would leave it. The line keeps the span current wherever
// what it rests on changes: it is 0 unless the line is wired, its output
// neither blocked nor broken nor passed through telnet, and no byte from the
// caller waits; else it keeps a refill from coming due with the byte.
constexpr int line_output_capacity = 16 * 1024 + 64;  // a refill (line_socket_bound), and telnet answers beside it
struct line_output_buffer {
    int count = 0;        // encoded bytes for the caller, oldest first
    int plain_span = 0;   // the counts 1 to plain_span at which a plain byte may be stored at once
    uint8_t bytes[line_output_capacity] = {};
};
extern line_output_buffer line_output;
inline bool plain_stores_allowed(int count) { return unsigned(count - 1) < unsigned(line_output.plain_span); }

// A number that changes whenever DCD or CTS may have changed, so that the
// UART reads them again only then.
extern uint32_t line_status_changes;
inline uint32_t line_status_generation() { return line_status_changes; }

// The caller's terminal gets the byte as it is (asked for every byte sent):
// bytes 128 to 255 go as UTF-8 only when the caller's character set says so.
extern bool caller_to_utf8;
inline bool caller_byte_unchanged(uint8_t byte) { return byte < 0x80 || !caller_to_utf8; }
