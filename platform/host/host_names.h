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

// The longest name a DOS request takes from model memory.
constexpr size_t dos_name_max = 128;

// The host path for a DOS name. Returns 0 and sets host_path when every
// component was found; otherwise the DOS code: file not found when only the
// last component is missing, path not found when a directory on the way is
// missing or is not a directory, access denied when one cannot be searched.
// host_errno, when given, gets the host's errno behind a failure.
uint16_t resolve_dos_name(std::string_view dos_name, std::string& host_path, int* host_errno = nullptr);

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
