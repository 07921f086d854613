// read_listing_header.
#include "archive/listing_reader.h"

#include <cstring>

#include "platform/dos/seek_methods.h"
#include "system/file_access.h"

// Steps byte by byte to a marker, then takes method and fields in one block read, while
// listing_offset follows the file position. Method and fields outlast an empty read, so only
// listing_header_whole tells whether they are fresh.
listing_block listing = {};
int64_t listing_offset = 0;

namespace {

far_pointer block_address = {};  // the read's destination in the data segment

uint8_t* block_bytes() {
    if (is_nil(block_address)) block_address = program_data("listing_block", listing_block_bytes);
    return far_ptr(block_address);
}

void scan_for_marker(int16_t handle) {
    static const far_pointer marker_address = program_data("listing_marker", 1);
    for (int reads = 0; reads < marker_budget; ++reads) {
        int16_t got = read_file(handle, marker_address, 1);
        // The block read still follows when the scan ends without a marker.
        if (got != 1) return;
        ++listing_offset;
        listing.marker = *far_ptr(marker_address);
        if (listing.marker == arc_marker) return;
    }
}

}  // namespace

void read_listing_header(int16_t handle) {
    scan_for_marker(handle);
    uint8_t* block = block_bytes();
    listing.count = read_file(handle, block_address, uint16_t(listing_block_bytes));
    if (listing.count > 0) {
        listing_offset += listing.count;
        listing.method = block[0];
        // All 27 bytes are copied even after a short read; only the first count - 1 come from it.
        std::memcpy(listing.fields, block + 1, header_bytes);
    }
    if (listing.method == method_old_stored) {
        // A count of 26 gives 2 bytes to hand back; 24 or less gives none, which also covers a
        // method 1 left over from an earlier header.
        int beyond = listing.count - old_listing_header_bytes;
        if (beyond > 0) {
            seek_file(handle, -beyond, seek_from_current);
            listing_offset -= beyond;
        }
        std::memcpy(listing.fields + field_uncompressed_size, listing.fields + field_stored_size, 4);
    }
}

bool listing_header_whole() {
    int16_t whole = listing.method == method_old_stored ? old_listing_header_bytes : listing_block_bytes;
    return listing.count >= whole;
}

void reset_listing_reader() {
    listing = {};
    listing_offset = 0;
}
