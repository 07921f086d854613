// Case-insensitive lookup of DOS names in the host's file system.
#include "platform/host/host_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// A directory read this visit: its entries, and their places ordered by the
// name without regard to case and then by the name's bytes, for lookups.
struct directory_listing {
    directory_entries entries;
    std::vector<uint32_t> by_name;
};

// Every directory read this visit, by its path from the root.
std::unordered_map<std::string, std::unique_ptr<directory_listing>> listings;

// a before b, with ASCII letters compared without regard to case.
bool before_without_case(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        uint8_t x = upper_ascii(uint8_t(a[i])), y = upper_ascii(uint8_t(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// The key of a directory: relative ones are taken from the working directory.
std::string listing_key(const std::string& directory) {
    if (!directory.empty() && directory.front() == '/') return directory;
    char* here = getcwd(nullptr, 0);
    std::string key = here ? here : "";
    free(here);
    return key + "/" + (directory.empty() ? "." : directory);
}

directory_listing& listing_of(const std::string& directory) {
    std::unique_ptr<directory_listing>& listing = listings[listing_key(directory)];
    if (listing) return *listing;
    listing = std::make_unique<directory_listing>();
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) {
        listing->entries.error = errno;
        return *listing;
    }
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") listing->entries.names.emplace_back(name);
    }
    closedir(dir);
    const std::vector<std::string>& names = listing->entries.names;
    listing->by_name.resize(names.size());
    for (uint32_t i = 0; i < names.size(); ++i) listing->by_name[i] = i;
    std::sort(listing->by_name.begin(), listing->by_name.end(), [&](uint32_t a, uint32_t b) {
        if (before_without_case(names[a], names[b])) return true;
        if (before_without_case(names[b], names[a])) return false;
        return names[a] < names[b];
    });
    return *listing;
}

std::string join(const std::string& directory, std::string_view component) {
    if (directory.empty()) return std::string(component);
    if (directory.back() == '/') return directory + std::string(component);
    return directory + "/" + std::string(component);
}

// 0 when the path exists exactly as written, else the host's errno.
int lookup_as_written(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// The entry of the directory whose name equals the component without regard
// to case; the first in byte order when several do, so the choice is stable.
bool find_without_case(const std::string& directory, std::string_view component, std::string& found) {
    const directory_listing& listing = listing_of(directory);
    const std::vector<std::string>& names = listing.entries.names;
    auto first = std::lower_bound(listing.by_name.begin(), listing.by_name.end(), component,
                                  [&](uint32_t entry, std::string_view c) { return before_without_case(names[entry], c); });
    if (first == listing.by_name.end() || !same_without_case(names[*first], component)) return false;
    found = names[*first];
    return true;
}

std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string host_separators(std::string_view dos_name) {
    std::string path(dos_name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

uint8_t upper_ascii(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - ('a' - 'A')) : c; }

bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(uint8_t(a[i])) != upper_ascii(uint8_t(b[i]))) return false;
    return true;
}

name_resolution resolve_dos_name(std::string_view dos_name, std::string& host_path) {
    std::string written = host_separators(dos_name);
    if (written.empty()) return {ENOENT, false};
    if (lookup_as_written(written) == 0) {
        host_path = written;
        return {};
    }
    std::vector<std::string_view> parts = components_of(written);
    std::string path = written.front() == '/' ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        std::string candidate = join(path, parts[i]);
        int why = parts[i] == "." || parts[i] == ".." ? 0 : lookup_as_written(candidate);
        std::string found;
        if (why == 0) {
            path = candidate;
        } else if (why != ENOENT) {
            return {why, false};  // not a directory on the way, or one that may not be searched
        } else if (find_without_case(path, parts[i], found)) {
            path = join(path, found);
        } else {
            return {ENOENT, !last};
        }
    }
    // A trailing separator stays, so the host judges "DIR\" as DOS would.
    if (written.back() == '/' && path.back() != '/') path += '/';
    host_path = path;
    return {};
}

const directory_entries& read_directory_once(const std::string& directory) { return listing_of(directory).entries; }

void reset_host_names() { listings.clear(); }
