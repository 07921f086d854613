// The caller's end of a real line, for visits of the built program.
#include "tests/support/caller_line_fixture.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/arc_builder.h"
#include "tests/support/door_process.h"

// Plays the caller at the far end of a line while a door process runs at the near end. SetUp puts
// two archives in a scratch folder; start makes the line, notes its settings and launches the door
// on it, so it comes before the methods that read or send. What the caller reads collects in
// caller.output, and the waits search or measure that text. Both ends of the line stay in `line`
// until TearDown, which ends the door before the line is closed and the folder removed.
const char* name_of(line_kind kind) {
    switch (kind) {
    case line_kind::tcp: return "TCP";
    case line_kind::telnet: return "telnet";
    case line_kind::unix_socket: return "Unix socket";
    default: return "pseudo-terminal";
    }
}

std::string stream_text() {
    std::string text;
    char line[96];
    for (int i = 1; i <= stream_lines; ++i) {
        std::snprintf(line, sizeof line, "Line %05d of the text that streams to the caller, non-stop.\r\n", i);
        text += line;
    }
    return text;
}

std::string archive_of(const std::string& name, const std::string& data) {
    arc_member m;
    m.name = name;
    m.data = data;
    return arc_entry(m) + arc_end();
}

int socket_option(int fd, int level, int name) {
    // Stays -1 when getsockopt fails.
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, level, name, &value, &size);
    return value;
}

// Fields that do not belong to the kind keep their defaults, so same_settings can compare all of
// them for any kind.
line_settings settings_of(line_kind kind, int fd) {
    line_settings s;
    bool tcp = kind == line_kind::tcp || kind == line_kind::telnet;
    if (tcp) s.unsent_lowat = socket_option(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT);
    if (tcp) s.no_delay = socket_option(fd, IPPROTO_TCP, TCP_NODELAY);
    if (kind == line_kind::unix_socket) s.send_buffer = socket_option(fd, SOL_SOCKET, SO_SNDBUF);
    if (kind == line_kind::pty) tcgetattr(fd, &s.modes);
    return s;
}

bool same_settings(const line_settings& a, const line_settings& b) {
    return a.unsent_lowat == b.unsent_lowat && a.no_delay == b.no_delay && a.send_buffer == b.send_buffer &&
           same_modes(a.modes, b.modes);
}

void CallerLine::SetUp() {
    dir = make_scratch();
    write_file(dir + "/STREAM.ARC", archive_of("STREAM.TXT", stream_text()));
    write_file(dir + "/T.ARC", archive_of("NOTE.TXT", "A note.\r\n"));
    signal(SIGPIPE, SIG_IGN);
}

void CallerLine::TearDown() {
    // The test for a pid above 0 matters: child_io starts at -1, and kill with -1 would signal
    // every process the user may signal.
    if (door.pid > 0) {
        kill(door.pid, SIGKILL);
        end_door(door);
    }
    close_line(line);
    remove_scratch(dir);
}

void CallerLine::start(line_kind kind, const std::vector<std::string>& args, const std::vector<std::string>& env,
                       int caller_receive_buffer) {
    bool tcp = kind == line_kind::tcp || kind == line_kind::telnet;
    line = tcp ? make_tcp_line(caller_receive_buffer) : kind == line_kind::unix_socket ? make_socket_line() : make_pty_line();
    ASSERT_GE(line.door, 0);
    found = settings_of(kind, line.door);
    door_options options;
    options.args = args;
    options.cwd = dir;
    options.env = env;
    if (kind == line_kind::pty) {
        options.env.push_back("VOSKO_LINE=" + line.path);
    } else {
        // The door is told descriptor 3 whatever number the end has in this process; line_fd hands
        // start_door the real one.
        options.env.push_back(kind == line_kind::telnet ? "VOSKO_LINE=telnet:3" : "VOSKO_LINE=fd:3");
        options.line_fd = line.door;
    }
    door = start_door(options);
    ASSERT_GT(door.pid, 0);
    caller = child_io{};
    caller.output_fd = line.caller;
}

void CallerLine::answer(const std::string& prompt, const std::string& keys) {
    // Counts the prompts already read and waits for one more: after two in caller.output, the
    // third is awaited. A prompt that another read has already taken in does not count.
    ASSERT_TRUE(wait_for_text(caller, prompt, count_of(caller.output, prompt) + 1))
        << caller.output.substr(caller.output.size() - std::min<size_t>(caller.output.size(), 400));
    send_bytes(line.caller, keys);
}

void CallerLine::view_the_stream() {
    answer(view_question, "\r");
    answer(filespec_prompt, "\r");
    answer(action_prompt, "v\r");
    answer(more_prompt, "ns\r");
}

bool CallerLine::read_some(const reader& r, int quiet_ms) {
    pollfd p{line.caller, POLLIN, 0};
    // False also stands for a failed poll, a closed line or a read error, not just for silence.
    if (poll(&p, 1, quiet_ms) <= 0) return false;
    // The cap holds fast_reader, which asks for 1 MB, to 64 KB a pass.
    std::string chunk(std::min<size_t>(r.chunk, 1 << 16), '\0');
    ssize_t n = read(line.caller, chunk.data(), chunk.size());
    if (n <= 0) return false;
    caller.output.append(chunk.data(), size_t(n));
    if (r.every_ms > 0) usleep(useconds_t(r.every_ms) * 1000);
    return true;
}

bool CallerLine::read_until(const reader& r, const std::string& text, size_t from) {
    // The search starts again at `from` after each pass, so a text split between two reads is
    // still found. The 5 s limit each silence, not the whole wait.
    while (caller.output.find(text, from) == std::string::npos)
        if (!read_some(r, 5000)) return false;
    return true;
}

void CallerLine::read_at_least(const reader& r, size_t bytes) {
    // `bytes` is the total in caller.output, earlier reads included. The last chunk may overshoot
    // it, and a quiet line ends the loop short of it without a sign.
    while (caller.output.size() < bytes && read_some(r, 5000)) {}
}

void CallerLine::read_until_quiet(const reader& r, int quiet_ms) {
    while (read_some(r, quiet_ms)) {}
}

void CallerLine::wait_until_the_line_is_full() {
    // The unequal start values force a first pass. Counts of 40000, 65536 and 65536 end the loop
    // at the third, when two samples fill_ms apart agree.
    int unread = -1, before = -2;
    while (unread != before) {
        before = unread;
        usleep(fill_ms * 1000);
        ioctl(line.caller, FIONREAD, &unread);
    }
}

int CallerLine::sent_not_yet_received() {
    int unacknowledged = 0, unsent = 0;
    if (ioctl(line.door, SIOCOUTQ, &unacknowledged) != 0 || ioctl(line.door, SIOCOUTQNSD, &unsent) != 0) return 0;
    // The first count covers all unacknowledged bytes, the second those not yet sent: 90000 -
    // 60000 leaves 30000 under way. The counts are taken at different moments, so a write between
    // them could make the difference negative.
    return std::max(0, unacknowledged - unsent);
}

void CallerLine::hang_up() {
    if (line.caller >= 0) close(line.caller);
    // Marks the end as closed, so a second hang_up cannot close a descriptor that has since reused
    // the number.
    line.caller = -1;
}
