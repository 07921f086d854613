// Views of archive members in this process, as V at every "Action? " gives
// them: the member loop's reader, then unpack_member, with the console's
// output of each view kept apart. The door comes up through start_test_door.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/arc_builder.h"

// start_test_door with the line limit and the time limit out of reach.
void start_viewing_door(std::string_view keys = "");

// The line counter each view starts with: by default as after the answer NS
// (-30000), so that a view of up to 30,000 lines runs to the member's end
// without a More prompt; 1 as the member loop sets it.
void set_view_line_counter(int16_t counter);

struct member_view {
    std::string name;
    uint16_t method = 0;
    int32_t stored_size = 0;
    int32_t data_at = 0;          // the offset of its first stored byte
    std::string shown;            // the console's output during the view
    // The stream and the filter when unpack_member returned:
    int32_t remaining_after = 0;  // member_remaining
    int32_t position_after = 0;   // file_position
    int16_t controls = 0;         // control_count
    std::string held;             // line_buffer, the bytes emitted but not shown
    bool stopped = false;         // archive_stopped
};

struct archive_views {
    std::vector<member_view> members;
    std::string after;  // what the reader showed after the last member
};

// Opens the archive and views every member (times views in a row, as V
// answered again); passes over each member afterwards as the member loop does.
archive_views view_every_member(const std::string& path, int times = 1);

// The members in a hand-made archive (with the end marker unless told
// otherwise), each viewed once.
archive_views view_hand_made(const std::vector<arc_member>& members, bool end_marker = true);

// The member's stored bytes in a hand-made archive, followed by a stored
// member that no view of the first may show: the first member's view.
member_view view_stored_bytes(uint8_t method, const std::string& stored);

// What a view of a text shows when nothing stops it: the carriage returns
// dropped, each line feed shown as CR LF, then the view's closing newline.
std::string shown_text(std::string_view original);

// The offset of the first byte in which two texts differ (the shorter one's
// length when one begins the other), or -1 when they are the same.
long first_difference(const std::string& a, const std::string& b);

// Bytes from hexadecimal pairs separated by blanks ("41 90 05").
std::string hex_bytes(std::string_view hex);
