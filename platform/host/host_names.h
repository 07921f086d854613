// DOS names on the host: "\" and "/" both separate directories, and a name
// that does not exist as written is looked up component by component without
// regard to case, since DOS names have none. A directory is read once per
// visit: later lookups find the names in what was read (a name that exists
// as written is still found first, without the list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The host path for a DOS name. Sets host_path when every component was
// found (error 0); otherwise the host's errno behind the failure: ENOENT for
// an empty name or a missing component, whether the last or a directory on
// the way (directory_missing tells which), ENOTDIR where a component on the
// way is not a directory, EACCES where a directory cannot be searched.
struct name_resolution {
    int error = 0;                   // 0, or the host's errno
    bool directory_missing = false;  // ENOENT for a directory on the way, not the last component
};
name_resolution resolve_dos_name(std::string_view dos_name, std::string& host_path);

// The name with every "\" turned into "/".
std::string host_separators(std::string_view dos_name);

// ASCII letters compared without regard to case; other bytes as they are.
uint8_t upper_ascii(uint8_t c);
bool same_without_case(std::string_view a, std::string_view b);

// A directory's entries as it was first read this visit, in the order the
// host gave them ("." and ".." left out).
struct directory_entries {
    int error = 0;                   // the host's errno when the directory could not be read, else 0
    std::vector<std::string> names;  // the entries
};
const directory_entries& read_directory_once(const std::string& directory);

// Forgets every directory read (a new visit).
void reset_host_names();
