// process_archive and the directory listing.
#include "viewer/archive_listing.h"

#include "archive/listing_reader.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/prompts.h"
#include "platform/dos/seek_methods.h"
#include "system/file_access.h"
#include "system/memory_blocks.h"
#include "system/text_helpers.h"
#include "text/pager.h"
#include "viewer/member_columns.h"
#include "viewer/member_selection.h"
#include "viewer/shown_member_name.h"

namespace {

// Listing names of the methods 1 to 12, each 11 characters.
constexpr std::string_view method_names[highest_listed_method + 1] = {
    "", "  Stored   ", "  Stored   ", "  Packed   ", " Squeezed  ", " crunched  ", " crunched  ",
    " Crunched  ", " Crunched  ", " Squashed  ", "  pack10   ", "  pack11   ", "  pack12   "};

// The order matters: the fields are looked at only once the header is known to be whole, and the
// method is bounded here because show_listing_line uses it as a bare index into method_names. The
// stored size is checked before list_archive seeks by it.
bool block_is_sound() {
    return listing_header_whole() && listing.marker == arc_marker &&
           listing.method <= highest_listed_method &&
           stored_size_fits(listing_offset, le32(listing.fields + field_stored_size));
}

// The member line in its parts, each its own display (the blanks one by
// one, as display_spaces shows them), and the line's end.
void show_listing_line() {
    const uint8_t* f = listing.fields;
    text20 length = real_text(le32(f + field_uncompressed_size), size_width, 0);
    text20 stored = real_text(le32(f + field_stored_size), size_width, 0);
    std::string_view method = method_names[listing.method];
    text128 line = pad_text(shown_member_name(member_name_text(f + field_name)), name_width);
    for (std::string_view part : {length.view(), std::string_view("  "), method, stored.view(), std::string_view("   ")})
        line.append(part);
    line.append(date_text(le16(f + field_date)));
    line.append(time_text(le16(f + field_time)));
    line.append(hex4_text(le16(f + field_crc)));
    line.append("\r\n");
    // These widths follow the order of the appends above, so both must change together: name,
    // length, two single blanks, method (11), stored size, three blanks, date, time. The CRC and
    // line end get no width here. The sizes pass their real lengths, which need not equal
    // size_width.
    display_line_in_parts(line, {name_width, length.length, 1, 1, int16_t(method.size()), stored.length, 1, 1, 1,
                                 date_width, time_width});
}

}  // namespace

void list_archive(std::string_view name) {
    int16_t handle = open_file(name, 0);
    if (handle == -1) return;
    listing_offset = 0;
    newline();
    display_line(" File Name    Length    Method   Size Now     Date      Time    CRC");
    display_line("-----------   ------    ------   --------    ------    ------   ---");
    read_listing_header(handle);
    // The end mark is tested before block_is_sound, so a proper end leaves the loop without the
    // error line. A true check_more ends the listing early by the same path.
    while (listing.method != method_end && !check_more()) {
        if (!block_is_sound()) {
            close_file(handle);
            display_line_if("Error in archive", true);
            return;
        }
        show_listing_line();
        int32_t stored = le32(listing.fields + field_stored_size);
        // The seek is relative, so listing_offset has to move by the same amount; the next
        // stored_size_fits measures from it.
        seek_file(handle, stored, seek_from_current);
        listing_offset += stored;
        read_listing_header(handle);
    }
    newline();
    close_file(handle);
}

void process_archive(std::string_view full_name) {
    text50 name(full_name);
    restart_line_count();
    // Words left from earlier input must not answer the question that follows the listing.
    stacked_input.clear();
    list_archive(name);
    ask("View text files in this archive:", "(Enter)=yes? ");
    take_word();
    if (parsed_word.at(1) == 'N') return;
    // With 30000 bytes as the largest free block the shortfall is 3000, and the message names that
    // figure; at 33000 or more, selection starts.
    int32_t shortfall = viewing_memory_needed - dos_maxavail();
    if (shortfall > 0) {
        text80 line(long_text(shortfall));
        line.append(" more bytes of RAM needed to allow text viewing!");
        display_line(line);
        return;
    }
    select_members(name);
}
