// Member views over the real member stream, unpack_member and text filter.
#include "tests/support/member_views.h"

#include <cstdlib>

#include "archive/arc_format.h"
#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "tests/support/arc_builder.h"
#include "tests/support/door_harness.h"
#include "text/text_filter.h"

namespace {

constexpr int16_t most_lines = 32767;
constexpr int16_t minutes_in_a_day = 1440;  // any more could wrap the minutes left

int16_t view_line_counter = counter_non_stop;  // set before each view

}  // namespace

void start_viewing_door(std::string_view keys) {
    start_test_door(keys);
    lines_left = most_lines;
    time_limit = minutes_in_a_day;
    view_line_counter = counter_non_stop;
}

void set_view_line_counter(int16_t counter) { view_line_counter = counter; }

archive_views view_every_member(const std::string& path) {
    archive_views views;
    door_output();
    open_archive(path);
    while (next_member_header()) {
        member_view view;
        view.name = std::string(member_name_text(current_header.name).view());
        view.method = current_header.method;
        view.stored_size = current_header.stored_size;
        line_counter = view_line_counter;
        door_output();
        unpack_member();
        view.shown = door_output();
        view.remaining_after = member_remaining;
        view.controls = control_count;
        view.held = std::string(line_buffer.view());
        view.stopped = archive_stopped;
        views.members.push_back(view);
        file_position += current_header.stored_size;
        seek_to_position();
    }
    views.after = door_output();
    close_archive();
    return views;
}

member_view view_stored_bytes(uint8_t method, const std::string& stored) {
    arc_member m;
    m.method = method;
    m.data = stored;
    arc_member next;
    next.name = "NEXT.TXT";
    next.data = "the next member\r\n";
    std::string dir = make_scratch();
    std::string path = dir + "/T.ARC";
    write_file(path, arc_entry(m) + arc_entry(next) + arc_end());
    archive_views views = view_every_member(path);
    remove_scratch(dir);
    return views.members.empty() ? member_view() : views.members.front();
}

std::string shown_text(std::string_view original) {
    std::string shown;
    for (char c : original) {
        if (c == '\r') continue;
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown + "\r\n";
}

std::string hex_bytes(std::string_view hex) {
    std::string bytes;
    size_t i = 0;
    while (i + 1 < hex.size()) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes += char(std::strtol(std::string(hex.substr(i, 2)).c_str(), nullptr, 16));
        i += 2;
    }
    return bytes;
}

long first_difference(const std::string& a, const std::string& b) {
    if (a == b) return -1;
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return long(i);
}
