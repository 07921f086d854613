// The member stream: the member loop's view of one archive, read through one
// 512-byte buffer with a logical file position, so that the loop can return
// to the start of a member's data after viewing it. Decoders pull a member's
// stored bytes with next_stored_byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/arc_format.h"

struct member_header {
    uint16_t method = 0;  // method 1 is read as 2
    uint8_t name[name_field_bytes] = {};
    int32_t stored_size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t crc = 0;
    int32_t uncompressed_size = 0;
};

extern member_header current_header;  // what next_member_header read last
extern bool archive_stopped;          // nothing more is read from the archive
extern int32_t file_position;         // offset of the next byte archive_byte delivers
extern int32_t member_remaining;      // stored bytes of the member not yet pulled

// Opens the archive read-only; archive_stopped exactly when that fails.
// file_position 0, buffer empty; member_remaining unchanged.
void open_archive(std::string_view name);
void close_archive();

// The 512-byte read buffer, declared here only for the inline path of
// archive_byte: the decoders pull every stored byte through it.
extern uint8_t* read_buffer;  // its bytes, in the program's data segment
extern int16_t buffer_pos;    // 1-based index of the next byte; 0 means empty
extern int16_t buffer_fill;   // bytes the last read gave

// archive_byte when the buffer is used up: refills it, or sets archive_stopped.
int16_t archive_byte_refill();

// n bytes further. A file larger than 2 GiB can be read past the largest
// position; the count then wraps as 32-bit arithmetic does, and the header
// read there is refused as damage.
inline void advance_file_position(int16_t n) { file_position = int32_t(uint32_t(file_position) + uint32_t(n)); }

// Whether the buffer holds bytes not yet delivered and the archive is read on.
inline bool buffer_has_bytes() { return !archive_stopped && buffer_pos >= 1 && buffer_pos <= buffer_fill; }

// The next byte of the archive (0 to 255), or 0 once archive_stopped is set.
inline int16_t archive_byte() {
    if (buffer_has_bytes()) {
        advance_file_position(1);
        return read_buffer[buffer_pos++ - 1];
    }
    return archive_byte_refill();
}

// Up to n bytes into area; stops as soon as archive_stopped is set. Not
// counted against member_remaining.
void read_archive_bytes(uint8_t* area, int16_t n);

// next_stored_byte when the buffer is used up: the refill, unless the visit
// has ended (a hang-up or termination signal, the carrier lost): then the
// member's rest is passed over and -1 given. Every decoder pulls through
// here at least once per 512 stored bytes, so that a member that decodes
// to nothing shown (carriage returns, which neither the line limit nor the
// refusal stops) still ends soon after the caller has gone.
int16_t stored_byte_refill();

// -1 when member_remaining is 0; else the next archive byte, one counted.
inline int16_t next_stored_byte() {
    if (member_remaining <= 0) return -1;
    if (!buffer_has_bytes()) [[unlikely]]
        return stored_byte_refill();
    --member_remaining;
    advance_file_position(1);
    return read_buffer[buffer_pos++ - 1];
}
// The member's stored bytes that the buffer holds now, for callers that take
// them in runs: how many (0 when none, with nothing read), where they start,
// and taking n of them exactly as n calls of next_stored_byte would.
inline int16_t stored_bytes_ready() {
    if (!buffer_has_bytes() || member_remaining <= 0) return 0;
    int16_t in_buffer = int16_t(buffer_fill - buffer_pos + 1);
    return member_remaining < in_buffer ? int16_t(member_remaining) : in_buffer;
}
inline const uint8_t* stored_bytes_at() { return read_buffer + buffer_pos - 1; }
inline void take_stored_bytes(int16_t n) {
    buffer_pos = int16_t(buffer_pos + n);
    advance_file_position(n);
    member_remaining -= n;
}

// The file moved to file_position and the buffer emptied.
void seek_to_position();
// The member's rest passed over: the decoder's next pull gives -1.
void skip_member_rest();
// "Abort: Invalid archive", and archive_stopped set.
void report_invalid_archive();

// The next member's header into current_header, the stream standing at its
// first stored byte; false at the end, after an error or with the run aborted.
bool next_member_header();

void reset_member_stream();
