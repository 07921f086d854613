// Case-insensitive lookup of DOS names in the host's file system.
#include "platform/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/dos_errors.h"

namespace {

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
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!same_without_case(name, component)) continue;
        if (!any || name < std::string_view(found)) found = std::string(name);
        any = true;
    }
    closedir(dir);
    return any;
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

uint16_t resolve_dos_name(std::string_view dos_name, std::string& host_path) {
    std::string written = host_separators(dos_name);
    if (written.empty()) return dos_file_not_found;
    if (lookup_as_written(written) == 0) {
        host_path = written;
        return 0;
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
            // Not a directory on the way, or one that may not be searched.
            return why == ENOTDIR ? dos_path_not_found : dos_error_from_errno(why);
        } else if (find_without_case(path, parts[i], found)) {
            path = join(path, found);
        } else {
            return last ? dos_file_not_found : dos_path_not_found;
        }
    }
    // A trailing separator stays, so the host judges "DIR\" as DOS would.
    if (written.back() == '/' && path.back() != '/') path += '/';
    host_path = path;
    return 0;
}
