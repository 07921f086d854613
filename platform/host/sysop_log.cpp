// The sysop's log: standard error or syslog, chosen once at start-up.
#include "platform/host/sysop_log.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/caller_line_identity.h"
#include "platform/host/host_identity.h"
#include "platform/host/standard_descriptors.h"

namespace {

bool to_stderr = true;  // the lines go to standard error, else to syslog
int log_socket = -1;    // the door's own datagram socket to the log daemon
bool connected = false; // log_socket reaches the daemon's socket
bool started = false;   // start_sysop_log has chosen the destination

constexpr char log_path[] = "/dev/log";
constexpr int facility_daemon = 3 << 3;
constexpr int severity_error = 3;
constexpr int severity_notice = 5;
constexpr size_t line_max = 1024;  // a longer text is cut
constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A line built in a fixed buffer: the log must not allocate.
struct line_buffer {
    char text[line_max];
    size_t length = 0;
    void add(std::string_view part) {
        size_t n = std::min(part.size(), line_max - length);
        std::memcpy(text + length, part.data(), n);
        length += n;
    }
    void add_number(long value, int width = 0, char fill = '0') {
        char digits[24];
        int n = 0;
        unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do digits[n++] = char('0' + v % 10);
        while ((v /= 10) != 0 && n < 20);
        if (value < 0) digits[n++] = '-';
        while (n < width) digits[n++] = fill;
        while (n > 0 && length < line_max) text[length++] = digits[--n];
    }
};

bool standard_error_may_take_lines() {
    if (standard_descriptor_was_closed(STDERR_FILENO)) return false;
    host_identity id = identity_of_descriptor(STDERR_FILENO);
    return id.known && !is_caller_line(id) && !isatty(STDERR_FILENO);
}

void connect_log_socket() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, log_path, sizeof log_path);
    connected = connect(log_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void open_log_socket() {
    log_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (log_socket >= 0) connect_log_socket();
    // Local time is worked out once here, so that no later line loads the
    // time zone (which allocates).
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
}

// One try, never a wait: a pipe or socket with no room drops the line.
void write_to_stderr(const char* text, size_t length) {
    struct stat info {};
    if (fstat(STDERR_FILENO, &info) == 0 && S_ISSOCK(info.st_mode)) {
        ssize_t sent = send(STDERR_FILENO, text, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)sent;
        return;
    }
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        ssize_t written = write(STDERR_FILENO, text, length);
        (void)written;
    }
}

// "<PRI>Mmm dd hh:mm:ss vosko[pid]: " as syslog(3) sends it.
void add_syslog_heading(line_buffer& line, log_weight weight) {
    line.add("<");
    line.add_number(facility_daemon + (weight == log_weight::error ? severity_error : severity_notice));
    line.add(">");
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    line.add(month_names[local.tm_mon % 12]);
    line.add(" ");
    line.add_number(local.tm_mday, 2, ' ');
    line.add(" ");
    line.add_number(local.tm_hour, 2);
    line.add(":");
    line.add_number(local.tm_min, 2);
    line.add(":");
    line.add_number(local.tm_sec, 2);
    line.add(" vosko[");
    line.add_number(long(getpid()));
    line.add("]: ");
}

void send_to_syslog(const line_buffer& line) {
    if (log_socket < 0) return;
    if (!connected) connect_log_socket();  // the daemon may have come since the start
    if (!connected) return;
    if (send(log_socket, line.text, line.length, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return;
    // A daemon that was restarted has a new socket: one more try on it.
    if (errno != ECONNREFUSED && errno != ENOTCONN) return;
    connect_log_socket();
    if (connected) {
        ssize_t sent = send(log_socket, line.text, line.length, MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)sent;
    }
}

}  // namespace

void start_sysop_log() {
    reset_sysop_log();
    to_stderr = standard_error_may_take_lines();
    if (!to_stderr) open_log_socket();
    started = true;
}

void write_sysop_log(log_weight weight, std::string_view text) {
    line_buffer line;
    if (to_stderr) {
        line.add("vosko: ");
        line.add(text.substr(0, line_max - 9));
        line.add("\n");
        write_to_stderr(line.text, line.length);
        return;
    }
    add_syslog_heading(line, weight);
    line.add(text);
    send_to_syslog(line);
}

void log_for_sysop(std::string_view text) { write_sysop_log(log_weight::notice, text); }

bool sysop_log_on_stderr() { return to_stderr; }

bool sysop_log_started() { return started; }

void reset_sysop_log() {
    if (log_socket >= 0) close(log_socket);
    log_socket = -1;
    connected = false;
    to_stderr = true;
    started = false;
}
