// Find-first over the host's directories.
#include "platform/dos/dos_find.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_transfer.h"
#include "platform/host/host_names.h"
#include "platform/machine/memory.h"

namespace {

// reset_dos_find supplies the start-up place, so it has to run before the first search unless 1Ah
// has set an area.
far_pointer transfer_area = {};  // set by 1Ah; the start-up area until then

// Eight characters, a dot and three more.
constexpr size_t found_name_chars = 12;
constexpr int dos_epoch_year = 1980;
// The year has seven bits in a DOS date: 1980 + 127 = 2107.
constexpr int dos_last_year = 2107;
// Read-only and archive are left out, so neither bit can hide an entry.
constexpr uint8_t mask_selectable = attribute_hidden | attribute_system | attribute_directory;

// One part (name or extension) against its pattern.
bool part_matches(std::string_view pattern, std::string_view part) {
    size_t j = 0;
    for (char p : pattern) {
        // Whatever follows '*' in the pattern is not looked at: "A*B" matches "AXC".
        if (p == '*') return true;
        if (p == '?') {
            if (j < part.size()) ++j;  // past the end '?' matches the padding
            continue;
        }
        if (j >= part.size() || upper_ascii(uint8_t(p)) != upper_ascii(uint8_t(part[j]))) return false;
        ++j;
    }
    // Characters left over mean no match, so an empty pattern part matches only an empty part.
    return j == part.size();
}

// Name and extension at the last '.'; a leading '.' belongs to the name.
void split_extension(std::string_view text, std::string_view& name, std::string_view& extension) {
    size_t dot = text.rfind('.');
    // "A.TAR.GZ" splits into "A.TAR" and "GZ", while ".profile" is all name with an empty
    // extension.
    if (dot == std::string_view::npos || dot == 0) {
        name = text;
        extension = {};
    } else {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
    }
}

bool has_wild_cards(std::string_view component) { return component.find_first_of("*?") != std::string_view::npos; }

// Read-only means that nobody has write permission, not that this process lacks it. The system bit
// is never set here.
uint8_t attributes_of(std::string_view name, const struct stat& st) {
    uint8_t attributes = S_ISDIR(st.st_mode) ? attribute_directory : attribute_archive;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= attribute_read_only;
    if (!name.empty() && name[0] == '.') attributes |= attribute_hidden;
    return attributes;
}

// Nonzero bits are those the entry has and the mask lacks. A directory (10h) fails with mask 0 and
// passes with mask 10h; a read-only file (21h) passes with mask 0.
bool selected_by(uint8_t attributes, uint16_t mask) { return (attributes & mask_selectable & ~mask) == 0; }

// The offset is added in 16 bits, so it wraps inside the segment.
void put_word(uint16_t at, uint16_t value) {
    poke_word(transfer_area.segment, uint16_t(transfer_area.offset + at), value);
}

// Fills bytes 21 to 42 of the transfer area and leaves the first 21 untouched.
void write_found(std::string_view name, const struct stat& st, uint8_t attributes) {
    tm local{};
    time_t mtime = st.st_mtime;
    localtime_r(&mtime, &local);
    // DOS dates run from 1980 to 2107: an older or newer time shows the nearest end.
    int year = local.tm_year + 1900;
    if (year < dos_epoch_year || year > dos_last_year) {
        bool early = year < dos_epoch_year;
        local = tm{};
        local.tm_year = (early ? dos_epoch_year : dos_last_year) - 1900;
        local.tm_mon = early ? 0 : 11;
        local.tm_mday = early ? 1 : 31;
        if (!early) {
            local.tm_hour = 23;
            local.tm_min = 59;
            // Seconds are stored halved, so 58 is the last value before midnight that the format
            // can show.
            local.tm_sec = 58;
        }
    }
    // Hours, minutes and two-second units take 5, 6 and 5 bits: 13:45:30 gives 6DAFh.
    uint16_t dos_time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    // Years since 1980, month from 1 and day take 7, 4 and 5 bits: 15 March 2024 gives 586Fh.
    // tm_mon counts from 0, hence the + 1.
    uint16_t dos_date =
        uint16_t(((local.tm_year + 1900 - dos_epoch_year) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // A larger file shows the greatest size; plain truncation would show one of exactly 4 GiB as
    // empty.
    uint32_t size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);

    *far_ptr(transfer_area.segment, uint16_t(transfer_area.offset + find_attribute_at)) = attributes;
    put_word(find_time_at, dos_time);
    put_word(find_date_at, dos_date);
    put_word(find_size_at, uint16_t(size & 0xFFFF));
    put_word(uint16_t(find_size_at + 2), uint16_t(size >> 16));
    // All 13 bytes are copied, zeros included, so nothing of a longer name found earlier remains.
    // "longfilename.txt" is cut to "longfilename".
    uint8_t shown[found_name_chars + 1] = {};
    for (size_t i = 0; i < name.size() && i < found_name_chars; ++i) shown[i] = uint8_t(name[i]);
    copy_to_model({transfer_area.segment, uint16_t(transfer_area.offset + find_name_at)}, shown, sizeof shown);
}

// An exact name: found when it exists and the mask selects it. The entry
// shows the name as the host spells it.
uint16_t find_exact(std::string_view dos_name, uint16_t mask) {
    std::string path;
    name_resolution named = resolve_dos_name(dos_name, path);
    if (named.error != 0) return dos_error_for_name(named.error, named.directory_missing);
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return dos_error_from_errno(errno);
    std::string_view spelled = path;
    size_t slash = spelled.rfind('/');
    // A path that ends in a slash, such as "/", stays whole, as nothing would be left after the
    // slash.
    if (slash != std::string_view::npos && slash + 1 < spelled.size()) spelled = spelled.substr(slash + 1);
    uint8_t attributes = attributes_of(spelled, st);
    // An entry the mask leaves out is reported just like a missing one.
    if (!selected_by(attributes, mask)) return dos_file_not_found;
    write_found(spelled, st, attributes);
    return 0;
}

// A wild-card component: the first matching entry of the directory, in the
// directory's own order (as DOS takes them), as it was read this visit.
uint16_t find_wild(std::string_view directory, std::string_view pattern, uint16_t mask) {
    std::string path = ".";
    if (!directory.empty()) {
        name_resolution named = resolve_dos_name(directory, path);
        if (named.error != 0) {
            uint16_t missing = dos_error_for_name(named.error, named.directory_missing);
            // The name resolved here is itself the directory, so its absence must read as path not
            // found: "NODIR\*.ZIP" gives 3, not 2.
            return missing == dos_file_not_found ? dos_path_not_found : missing;
        }
    }
    const directory_entries& entries = read_directory_once(path);
    if (entries.error != 0) return entries.error == ENOTDIR ? dos_path_not_found : dos_error_from_errno(entries.error);
    for (const std::string& name : entries.names) {
        if (!dos_wildcard_match(pattern, name)) continue;
        struct stat st{};
        // The root already ends in a slash and gets no second one.
        std::string entry_path = (path.back() == '/' ? path : path + "/") + name;
        // A listed name may be gone by now or be a link to nothing; the search goes on with the
        // next entry.
        if (stat(entry_path.c_str(), &st) != 0) continue;
        uint8_t attributes = attributes_of(name, st);
        if (!selected_by(attributes, mask)) continue;
        write_found(name, st, attributes);
        return 0;
    }
    return dos_file_not_found;
}

}  // namespace

// Both sides are split by the same rule before comparing: "*.ZIP" matches "a.b.zip" as "*" against
// "a.b" and "ZIP" against "zip".
bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    std::string_view pattern_name, pattern_extension, entry_name, entry_extension;
    split_extension(pattern, pattern_name, pattern_extension);
    split_extension(name, entry_name, entry_extension);
    return part_matches(pattern_name, entry_name) && part_matches(pattern_extension, entry_extension);
}

// Only the address is kept; the area is written when a later 4Eh finds something.
void dos_set_transfer_area(registers& r) {
    transfer_area = {r.ds, r.dx};
    succeed_request(r);
}

void dos_find_first(registers& r) {
    std::string written = host_separators(model_zero_text({r.ds, r.dx}, dos_name_max));
    size_t slash = written.rfind('/');
    std::string_view whole = written;
    std::string_view directory, component = whole;
    if (slash != std::string::npos) {
        directory = whole.substr(0, slash == 0 ? 1 : slash);
        component = whole.substr(slash + 1);
    }
    // Only the last component decides between the two searches; the exact one takes the whole
    // name, as it resolves the directories itself.
    uint16_t error = has_wild_cards(component) ? find_wild(directory, component, r.cx)
                     : written.empty()         ? dos_file_not_found
                                               : find_exact(written, r.cx);
    // Fails without an errno or reason, so the log falls back on the code's meaning and function
    // 59h suggests a retry.
    if (error != 0) return fail_request(r, error);
    r.ax = 0;
    succeed_request(r);
}

// The area must hold the full record of 43 bytes: the name starts at 30 and takes 13.
void reset_dos_find() { transfer_area = program_data("dos_transfer_area", find_record_bytes); }
