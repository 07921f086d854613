// The member loop's buffered reading of an archive.
#include "archive/member_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "door/door_output.h"
#include "door/door_state.h"
#include "platform/dos/seek_methods.h"
#include "system/file_access.h"
#include "system/visit_watch.h"

member_header current_header;
bool archive_stopped = false;
int32_t file_position = 0;
int32_t member_remaining = 0;
uint8_t* read_buffer = nullptr;
int16_t buffer_pos = 0;
int16_t buffer_fill = 0;

namespace {

constexpr int16_t buffer_bytes = 512;

int16_t archive_handle = -1;           // from open_file, or -1
far_pointer read_buffer_address = {};  // read_buffer, as DOS reads into it
uint8_t header_image[header_bytes] = {};  // the header's bytes after the method, as last read

void place_read_buffer() {
    read_buffer_address = program_data("member_stream_buffer", buffer_bytes);
    read_buffer = far_ptr(read_buffer_address);
}

// The marker scan: at most 100 bytes read, the last of them the marker.
int scan_for_marker() {
    int budget = marker_budget;
    while (archive_byte() != arc_marker && budget > 0) --budget;
    return budget;
}

}  // namespace

void open_archive(std::string_view name) {
    place_read_buffer();
    archive_handle = open_file(name, 0);
    archive_stopped = archive_handle == -1;
    file_position = 0;
    buffer_pos = 0;
    buffer_fill = 0;
}

void close_archive() { close_file(archive_handle); }

int16_t archive_byte_refill() {
    if (archive_stopped) return 0;
    buffer_fill = read_file(archive_handle, read_buffer_address, uint16_t(buffer_bytes));
    buffer_pos = 1;
    if (buffer_fill < 1) {
        archive_stopped = true;
        return 0;
    }
    advance_file_position(1);
    return read_buffer[buffer_pos++ - 1];
}

int16_t stored_byte_refill() {
    if (check_visit_ended()) {
        skip_member_rest();
        return -1;
    }
    --member_remaining;
    return archive_byte_refill();
}

void read_archive_bytes(uint8_t* area, int16_t n) {
    for (int16_t i = 0; i < n; ++i) {
        uint8_t b = uint8_t(archive_byte());
        if (archive_stopped) return;
        area[i] = b;
    }
}

void seek_to_position() {
    seek_file(archive_handle, file_position, seek_from_start);
    buffer_pos = 0;
    buffer_fill = 0;
}

void skip_member_rest() {
    // A squeezed member's count runs 2 + 4 x N bytes past its data, which may
    // end at the largest position: the skip stops there.
    file_position = int32_t(std::min<int64_t>(int64_t(file_position) + member_remaining, INT32_MAX));
    seek_to_position();
    member_remaining = 0;
}

void report_invalid_archive() {
    display_line("Abort: Invalid archive");
    archive_stopped = true;
}

bool next_member_header() {
    if (archive_stopped || aborted) return false;
    seek_to_position();
    int budget = scan_for_marker();
    current_header.method = uint16_t(archive_byte());
    if (budget == 0) {
        report_invalid_archive();
        return false;
    }
    if (current_header.method == method_end) return false;
    if (current_header.method > highest_member_method) {
        report_invalid_archive();
        return false;
    }
    // The bytes not read (a header cut short by the end of the file) keep
    // what the previous header left in them.
    bool old_header = current_header.method == method_old_stored;
    read_archive_bytes(header_image, int16_t(old_header ? old_header_bytes : header_bytes));
    // A method 1 header has no uncompressed size: its stored size stands in,
    // in the image too, where a later cut-short header finds it.
    if (old_header) std::memcpy(header_image + field_uncompressed_size, header_image + field_stored_size, 4);
    std::memcpy(current_header.name, header_image + field_name, name_field_bytes);
    current_header.stored_size = le32(header_image + field_stored_size);
    current_header.date = le16(header_image + field_date);
    current_header.time = le16(header_image + field_time);
    current_header.crc = le16(header_image + field_crc);
    current_header.uncompressed_size = le32(header_image + field_uncompressed_size);
    if (old_header) current_header.method = method_stored;
    if (!stored_size_fits(file_position, current_header.stored_size)) {
        report_invalid_archive();
        return false;
    }
    return true;
}

void reset_member_stream() {
    current_header = member_header();
    archive_stopped = false;
    file_position = 0;
    member_remaining = 0;
    archive_handle = -1;
    buffer_pos = 0;
    buffer_fill = 0;
    std::memset(header_image, 0, sizeof header_image);
}
