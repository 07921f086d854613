// The forms of VOSKO_LINE: which descriptors each names, what they are (the
// objects the console and the sysop's log keep off), and their wiring to
// the byte exchange.
#include "platform/host/host_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/caller_line_identity.h"
#include "platform/host/door32_file.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_identity.h"
#include "platform/host/host_start_notes.h"
#include "platform/host/line_device.h"
#include "platform/host/line_exchange.h"
#include "platform/host/line_stream.h"

namespace {

int stdio_in = STDIN_FILENO;           // what "stdio" takes as input
int stdio_out = STDOUT_FILENO;         // and as output

// Takes the caller's descriptors (false when either is not open): sockets as
// they are, a tty made raw with its modem lines read where it has them.
bool take_descriptors(int in, int out, bool own, bool telnet) {
    if (kind_of(in) == stream_kind::closed || kind_of(out) == stream_kind::closed) return false;
    line_ends ends;
    ends.input = own ? own_stream(in) : take_stream(in);
    ends.output = out == in ? ends.input : take_stream(out);
    ends.telnet = telnet;
    ends.tty = !ends.input.socket && take_tty(ends.input.fd);
    wire_line_exchange(ends);
    return true;
}

// A setting that names no line the door can use: the sysop is told, and the
// visit is local.
bool unusable(std::string_view setting, std::string_view why) {
    std::string notice = "VOSKO_LINE=" + shown_value(setting) + " names no line the door can use (";
    notice.append(why);
    add_start_notice(notice + "); the visit is local");
    return false;
}

// A conversation with a caller: a socket, a tty or a pipe; a file, a
// directory or another device is none.
bool carries_a_caller(int fd) {
    struct stat info {};
    if (host_io.fstat(fd, &info) != 0) return false;
    return S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode) || isatty(fd);
}

bool open_descriptor(std::string_view setting, std::string_view number, bool with_telnet) {
    bool digits = !number.empty() && number.size() <= 9;
    int fd = 0;
    for (char c : number) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) fd = fd * 10 + (c - '0');
    }
    if (!digits) return unusable(setting, "not a descriptor number");
    name_caller_line(identity_of_descriptor(fd));
    std::string which = "descriptor " + std::to_string(fd);
    if (kind_of(fd) == stream_kind::closed) return unusable(setting, which + " is not open");
    if (!carries_a_caller(fd)) return unusable(setting, which + " is not a socket, tty or pipe");
    return take_descriptors(fd, fd, false, with_telnet);
}

bool open_device(std::string_view path) {
    std::string name(path);
    name_caller_line(identity_of_path(name));
    int fd;
    do fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return unusable(path, std::strerror(errno));
    if (!isatty(fd)) {
        close(fd);
        return unusable(path, "not a tty");
    }
    return take_descriptors(fd, fd, true, false);
}

bool open_stdio() {
    name_caller_line(identity_of_descriptor(stdio_in));
    name_caller_line(identity_of_descriptor(stdio_out));
    return take_descriptors(stdio_in, stdio_out, false, false) ||
           unusable("stdio", "standard input or output is not open");
}

// door32:PATH: the tty or socket the drop file names, or none.
bool open_drop_file(const std::string& path) {
    door32_line line = take_door32_line(path);
    if (line.kept_off >= 0) name_caller_line(identity_of_descriptor(line.kept_off));
    if (line.handle < 0) return false;
    return take_descriptors(line.handle, line.handle, false, line.telnet);
}

bool wire(std::string_view setting) {
    if (setting.empty()) return false;
    if (setting == "stdio") return open_stdio();
    if (setting.substr(0, 3) == "fd:") return open_descriptor(setting, setting.substr(3), false);
    if (setting.substr(0, 7) == "telnet:") return open_descriptor(setting, setting.substr(7), true);
    if (setting.substr(0, 7) == "door32:") return open_drop_file(std::string(setting.substr(7)));
    return open_device(setting);
}

}  // namespace

void start_host_line() {
    const char* setting = std::getenv("VOSKO_LINE");
    start_host_line_from(setting ? setting : "");
}

void start_host_line_from(std::string_view setting) {
    reset_host_line();
    begin_naming_caller_line();
    wire(setting);
    start_line_hardware();
}

void set_stdio_descriptors(int in, int out) {
    stdio_in = in;
    stdio_out = out;
}

void reset_host_line() {
    reset_line_exchange();
    forget_caller_line_names();
}
