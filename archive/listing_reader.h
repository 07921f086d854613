// The listing's header reader: direct reads from the listing's own handle, a
// marker scan of single-byte reads, then the method and 27 header bytes in
// one read of 28.
#pragma once

#include <cstdint>

#include "archive/arc_format.h"

constexpr int16_t listing_block_bytes = 28;
constexpr int16_t old_listing_header_bytes = 1 + old_header_bytes;  // a method 1 header's part of the block

struct listing_block {
    uint8_t method;                // the block's first byte
    uint8_t fields[header_bytes];  // name, stored size, date, time, CRC, uncompressed size
    uint8_t marker;                // the last byte the marker scan read
    int16_t count;                 // what the block read returned
};

// The block as the last read left it (a read that returns no bytes leaves
// the marker and the block as they were).
extern listing_block listing;

// Reads the next header from the handle into listing. A method 1 header takes
// only 23 of the 27 bytes: the file is moved back by the bytes read beyond
// it (4 from a whole block, fewer when the file ended sooner) and its
// uncompressed size set to its stored size.
void read_listing_header(int16_t handle);

// Whether the last read gave the whole header of its method: the whole block,
// or for method 1 its 24 bytes, since a method 1 member of 0 or 1 stored
// bytes at the end of an archive leaves fewer than 28 bytes to read.
bool listing_header_whole();

// Bytes of the file read or passed since the handle was opened (the file's
// position as the listing moved it), so the listing can test a stored size.
extern int64_t listing_offset;

void reset_listing_reader();
