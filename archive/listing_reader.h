// The listing's header reader: direct reads from the listing's own handle, a
// marker scan of single-byte reads, then the method and 27 header bytes in
// one read of 28.
#pragma once

#include <cstdint>

#include "archive/arc_format.h"

constexpr int16_t listing_block_bytes = 28;

struct listing_block {
    uint8_t method;                // the block's first byte
    uint8_t fields[header_bytes];  // name, stored size, date, time, CRC, uncompressed size
    uint8_t marker;                // the last byte the marker scan read
    int16_t count;                 // what the block read returned
};

// The block as the last read left it (a read that returns no bytes leaves
// the marker and the block as they were).
extern listing_block listing;

// Reads the next header from the handle into listing. A method 1 header took
// only 23 of the 27 bytes: the file is moved back 4 and its uncompressed size
// set to its stored size.
void read_listing_header(int16_t handle);

// Bytes of the file read or passed since the handle was opened (the file's
// position as the listing moved it), so the listing can test a stored size.
extern int64_t listing_offset;

void reset_listing_reader();
