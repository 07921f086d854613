// Reading and taking apart a DOOR32.SYS drop file.
#include "platform/host/door32_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_names.h"
#include "platform/host/host_start_notes.h"
#include "platform/host/line_stream.h"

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

void drop_file_notice(const std::string& path, const std::string& problem) {
    add_start_notice("Drop file " + shown_value(path) + ": " + problem);
}

// The handle of line 2 is the line of its comm type: a tty for serial, a
// socket for telnet. What does not fit is a notice and a local visit; a tty
// or socket of the other kind may still be the caller's, and is kept off.
door32_line handle_line_of(const std::string& path, const door32_fields& fields) {
    door32_line line;
    std::string handle = "handle " + std::to_string(fields.handle) + " of line 2";
    if (fcntl(fields.handle, F_GETFD) < 0) {
        drop_file_notice(path, handle + " is not open; the visit is local");
        return line;
    }
    bool tty = isatty(fields.handle), socket = is_socket_kind(kind_of(fields.handle));
    if (tty || socket) line.kept_off = fields.handle;
    bool serial = fields.comm_type == door32_serial;
    if (serial ? !tty : !socket) {
        drop_file_notice(path, handle + (serial ? " is not a tty" : " is not a socket") + "; the visit is local");
        return line;
    }
    line.handle = fields.handle;
    line.telnet = !serial;
    return line;
}

// Lines 1 and 2: the line they name, or a notice and none.
door32_line line_of_fields(const std::string& path, const door32_fields& fields) {
    if (fields.comm_type < 0) {
        drop_file_notice(path, "line 1 is not a comm type 0, 1 or 2; the visit is local");
        return {};
    }
    if (fields.comm_type == door32_local) return {};
    if (fields.handle < 0) {
        drop_file_notice(path, "line 2 is not a handle number; the visit is local");
        return {};
    }
    return handle_line_of(path, fields);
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
    if (resolve_dos_name(path, found).error != 0) found = path;  // the open below says why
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

door32_line take_door32_line(const std::string& path) {
    std::string text;
    if (!read_door32(path, text)) {
        int why = errno;
        std::string problem = why == EINVAL ? "not a file" : std::strerror(why);
        drop_file_notice(path, problem + "; the visit is local");
        return {};
    }
    door32_fields fields = parse_door32(text);
    door32_line line = line_of_fields(path, fields);
    if (fields.minutes >= 0) set_host_time_limit(fields.minutes);
    else drop_file_notice(path, "line 9 holds no minutes left; the time limit is -T's, else 10 minutes");
    return line;
}
