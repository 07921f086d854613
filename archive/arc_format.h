// The ARC layout: a sequence of entries, each a header (marker 0x1A, method,
// 13-byte name, stored size, date, time, CRC, uncompressed size; all
// little-endian) followed by the member's stored data, ended by 0x1A 0x00.
// Method 1 headers lack the uncompressed size.
#pragma once

#include <cstdint>

#include "system/counted_string.h"

constexpr uint8_t arc_marker = 0x1A;
constexpr uint8_t method_end = 0;
constexpr uint8_t method_old_stored = 1;
constexpr uint8_t method_stored = 2;
constexpr uint8_t method_packed = 3;
constexpr uint8_t method_squeezed = 4;
constexpr uint8_t method_crunched_5 = 5;
constexpr uint8_t method_crunched_6 = 6;
constexpr uint8_t method_crunched_7 = 7;
constexpr uint8_t method_crunched_8 = 8;
constexpr uint8_t method_squashed = 9;
constexpr uint8_t highest_member_method = 9;    // the member loop reads no higher
constexpr uint8_t highest_listed_method = 12;   // the listing names no higher

constexpr int header_bytes = 27;      // after the method byte
constexpr int old_header_bytes = 23;  // after the method byte, method 1
constexpr int name_field_bytes = 13;
constexpr int name_chars = 12;
constexpr int marker_budget = 100;  // bytes read in search of a marker

// Offsets of the fields in the bytes after the method byte.
constexpr int field_name = 0;
constexpr int field_stored_size = 13;
constexpr int field_date = 17;
constexpr int field_time = 19;
constexpr int field_crc = 21;
constexpr int field_uncompressed_size = 23;

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// The name field's characters up to the first NUL, at most 12.
inline text12 member_name_text(const uint8_t* name_field) {
    text12 name;
    while (name.length < name_chars && name_field[name.length] != 0) {
        name.chars[name.length] = name_field[name.length];
        ++name.length;
    }
    return name;
}

// A stored size the archive can hold: not below 0, and its data ending at or
// below 2,147,483,647 when it starts at data_start. A header read across that
// limit leaves a data start below 0, which no archive can have.
inline bool stored_size_fits(int64_t data_start, int32_t stored_size) {
    return data_start >= 0 && stored_size >= 0 && data_start + stored_size <= INT32_MAX;
}
