// Reading and taking apart a DOOR32.SYS drop file.
#include "platform/door32_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_names.h"

namespace {

constexpr int comm_type_line = 1;
constexpr int handle_line = 2;
constexpr int minutes_line = 9;
constexpr size_t longest_handle = 9;  // digits of a descriptor number that fits an int
constexpr long most_minutes = 32767;

// Line n (from 1) without its line end, or false when the text has fewer lines.
bool line_of(std::string_view text, int n, std::string_view& line) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
    if (start >= text.size()) return false;
    size_t end = text.find('\n', start);
    line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

std::string_view trimmed(std::string_view value) {
    const char* blanks = " \t";
    size_t first = value.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

// The digits-only value of line n; -1 when the line is missing, empty or has
// anything but digits. Values above most stop at most.
long number_on_line(std::string_view text, int n, long most) {
    std::string_view line;
    if (!line_of(text, n, line)) return -1;
    line = trimmed(line);
    if (line.empty()) return -1;
    long value = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > most) value = most;
    }
    return value;
}

bool is_handle(std::string_view text) {
    std::string_view line;
    return line_of(text, handle_line, line) && trimmed(line).size() <= longest_handle;
}

}  // namespace

door32_fields parse_door32(std::string_view text) {
    door32_fields fields;
    long comm = number_on_line(text, comm_type_line, door32_telnet + 1);
    if (comm >= door32_local && comm <= door32_telnet) fields.comm_type = int(comm);
    if (is_handle(text)) fields.handle = int(number_on_line(text, handle_line, 999999999));
    fields.minutes = int16_t(number_on_line(text, minutes_line, most_minutes));
    return fields;
}

bool read_door32(const std::string& path, std::string& text) {
    std::string found;
    if (resolve_dos_name(path, found) != 0) found = path;  // the open below says why
    int fd;
    do fd = open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    text.assign(size_t(door32_read_limit), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int why = errno;
            close(fd);
            errno = why;
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    close(fd);
    text.resize(got);
    return true;
}
