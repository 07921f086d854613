// Member views over the real member stream, unpack_member and text filter.
#include "tests/support/member_views.h"

#include <cstdlib>

#include "archive/arc_format.h"
#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "tests/support/test_door.h"
#include "text/pager.h"
#include "text/text_filter.h"

namespace {

// The largest int16_t value; one more would not fit.
constexpr int16_t most_lines = 32767;
constexpr int16_t minutes_in_a_day = 1440;  // any more could wrap the minutes left

int16_t view_line_counter = counter_non_stop;  // set before each view
std::string hand_made_folder;                   // one scratch folder for the run's hand-made archives

void remove_hand_made_folder() { remove_scratch(hand_made_folder); }

// Makes the folder on the first call and returns the same path ever after, so each hand-made
// archive replaces the one before.
std::string hand_made_path() {
    if (hand_made_folder.empty()) {
        hand_made_folder = make_scratch();
        // Registered once hand_made_folder has been constructed, so at exit the handler runs
        // before the string is destroyed and can still read the path.
        std::atexit(remove_hand_made_folder);
    }
    return hand_made_folder + "/T.ARC";
}

}  // namespace

void start_viewing_door(std::string_view keys) {
    start_test_door(keys);
    lines_left = most_lines;
    time_limit = minutes_in_a_day;
    // Undoes an earlier set_view_line_counter: a test that wants another counter must set it after
    // this call.
    view_line_counter = counter_non_stop;
}

void set_view_line_counter(int16_t counter) { view_line_counter = counter; }

archive_views view_every_member(const std::string& path, int times) {
    archive_views views;
    door_output();
    open_archive(path);
    while (next_member_header()) {
        for (int i = 0; i < times; ++i) {
            member_view view;
            view.name = std::string(member_name_text(current_header.name).view());
            view.method = current_header.method;
            view.stored_size = current_header.stored_size;
            view.data_at = file_position;
            set_line_counter_for_fixture(view_line_counter);
            // Empties the capture of what opening the archive and reading the header showed, so
            // that view.shown holds only this view's output.
            door_output();
            unpack_member();
            view.shown = door_output();
            view.remaining_after = member_remaining;
            view.position_after = file_position;
            view.controls = control_count;
            view.held = std::string(line_buffer.view());
            view.stopped = archive_stopped;
            views.members.push_back(view);
        }
        // The step counts from file_position, so it reaches the next header only if the views left
        // that at the member's first stored byte: data at 29 with 100 bytes stored gives 129.
        file_position += current_header.stored_size;
        seek_to_position();
    }
    views.after = door_output();
    close_archive();
    return views;
}

archive_views view_hand_made(const std::vector<arc_member>& members, bool end_marker) {
    std::string bytes;
    for (const auto& m : members) bytes += arc_entry(m);
    if (end_marker) bytes += arc_end();
    write_file(hand_made_path(), bytes);
    return view_every_member(hand_made_path());
}

member_view view_stored_bytes(uint8_t method, const std::string& stored) {
    arc_member m;
    m.method = method;
    m.data = stored;
    arc_member next;
    next.name = "NEXT.TXT";
    next.data = "the next member\r\n";
    archive_views views = view_hand_made({m, next});
    // The second member is viewed too, but its view is dropped; a default view comes back when the
    // reader found no member.
    return views.members.empty() ? member_view() : views.members.front();
}

// "a\r\nb" becomes "a\r\nb\r\n": the CR is skipped, the LF brings its own CR, and the closing
// newline follows even when the text already ended in one.
std::string shown_text(std::string_view original) {
    std::string shown;
    for (char c : original) {
        if (c == '\r') continue;
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown + "\r\n";
}

// Blanks are skipped only between pairs, and "4190" reads like "41 90". A single digit left at the
// end is ignored, and a pair that is not hexadecimal gives a zero byte.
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
    // The texts differ here, so running off the shorter one means it begins the other: "ab" and
    // "abc" give 2.
    return long(i);
}
