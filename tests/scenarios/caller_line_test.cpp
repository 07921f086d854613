// The caller's line under stress, with the built program and a real line: a
// TCP connection on the loopback interface, a Unix socket pair or a
// pseudo-terminal, the test at the caller's end. Ctrl-K and XOFF over a fast
// socket, hang-up and termination signals in every wait, the time limit on a
// slow line, archives that are no files, refused writes to standard output,
// NULs from the caller and a door that waits without waking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host_terminal_io.h"
#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/serial_line.h"

namespace {

const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string filespec_prompt = "(Enter)=*.*? ";
const std::string action_prompt = "Action? ";
const std::string more_prompt = "(NS)non-stop? ";
const std::string time_message = "\r\nTime limit exceeded!\r\n";
constexpr char xoff = 19, ctrl_k = 11;
constexpr int stream_lines = 30000;  // about 1.9 MB: far more than every buffer on the way
constexpr int fill_ms = 300;         // time for a stalled line's buffers to fill
constexpr size_t steady_bytes = 128 * 1024;
constexpr int stalled_window = 64 * 1024;   // a TCP caller's receive buffer that the stream fills  // read before a key, so that every buffer is in its steady state

enum class line_kind { tcp, unix_socket, pty };

const char* name_of(line_kind kind) {
    return kind == line_kind::tcp ? "TCP" : kind == line_kind::unix_socket ? "Unix socket" : "pseudo-terminal";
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
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, level, name, &value, &size);
    return value;
}

// What the door changed on the line, as the test sees it from the door's end.
struct line_settings {
    int unsent_lowat = -1;  // TCP
    int no_delay = -1;      // TCP
    int send_buffer = -1;   // Unix socket
    termios modes{};        // pseudo-terminal
};

line_settings settings_of(line_kind kind, int fd) {
    line_settings s;
    if (kind == line_kind::tcp) s.unsent_lowat = socket_option(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT);
    if (kind == line_kind::tcp) s.no_delay = socket_option(fd, IPPROTO_TCP, TCP_NODELAY);
    if (kind == line_kind::unix_socket) s.send_buffer = socket_option(fd, SOL_SOCKET, SO_SNDBUF);
    if (kind == line_kind::pty) tcgetattr(fd, &s.modes);
    return s;
}

bool same_settings(const line_settings& a, const line_settings& b) {
    return a.unsent_lowat == b.unsent_lowat && a.no_delay == b.no_delay && a.send_buffer == b.send_buffer &&
           same_modes(a.modes, b.modes);
}

// How the caller reads: as fast as it can, or `chunk` bytes every `every_ms`.
struct reader {
    size_t chunk;
    int every_ms;
};
constexpr reader fast_reader{1 << 20, 0};
constexpr reader reader_200kb{2048, 10};   // 200 KB/s
constexpr reader reader_1kb{50, 50};       // 1 KB/s

class CallerLine : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch();
        write_file(dir + "/STREAM.ARC", archive_of("STREAM.TXT", stream_text()));
        write_file(dir + "/T.ARC", archive_of("NOTE.TXT", "A note.\r\n"));
        signal(SIGPIPE, SIG_IGN);
    }

    void TearDown() override {
        if (door.pid > 0) {
            kill(door.pid, SIGKILL);
            end_door(door);
        }
        close_line(line);
        remove_scratch(dir);
    }

    // The door on a fresh line of the kind; the test keeps the door's end
    // too, to look at its settings once the door has gone.
    // A TCP caller's receive buffer may be fixed (one that grows to megabytes
    // takes the whole stream).
    void start(line_kind kind, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               int caller_receive_buffer = 0) {
        line = kind == line_kind::tcp         ? make_tcp_line(caller_receive_buffer)
               : kind == line_kind::unix_socket ? make_socket_line()
                                                : make_pty_line();
        ASSERT_GE(line.door, 0);
        found = settings_of(kind, line.door);
        door_options options;
        options.args = args;
        options.cwd = dir;
        options.env = env;
        if (kind == line_kind::pty) {
            options.env.push_back("VOSKO_LINE=" + line.path);
        } else {
            options.env.push_back("VOSKO_LINE=fd:3");
            options.line_fd = line.door;
        }
        door = start_door(options);
        ASSERT_GT(door.pid, 0);
        caller = child_io{};
        caller.output_fd = line.caller;
    }

    void answer(const std::string& prompt, const std::string& keys) {
        ASSERT_TRUE(wait_for_text(caller, prompt, count_of(caller.output, prompt) + 1)) << caller.output.substr(
            caller.output.size() - std::min<size_t>(caller.output.size(), 400));
        send_bytes(line.caller, keys);
    }

    // Into a non-stop view of the long member.
    void view_the_stream() {
        answer(view_question, "\r");
        answer(filespec_prompt, "\r");
        answer(action_prompt, "v\r");
        answer(more_prompt, "ns\r");
    }

    // One pass of the reader: what has come, at most its chunk; then its pause.
    // False when nothing came for quiet_ms.
    bool read_some(const reader& r, int quiet_ms) {
        pollfd p{line.caller, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return false;
        std::string chunk(std::min<size_t>(r.chunk, 1 << 16), '\0');
        ssize_t n = read(line.caller, chunk.data(), chunk.size());
        if (n <= 0) return false;
        caller.output.append(chunk.data(), size_t(n));
        if (r.every_ms > 0) usleep(useconds_t(r.every_ms) * 1000);
        return true;
    }

    // Reads as the reader does until the caller has seen `text` after `from`;
    // false when the line went quiet for 5 s first.
    bool read_until(const reader& r, const std::string& text, size_t from) {
        while (caller.output.find(text, from) == std::string::npos)
            if (!read_some(r, 5000)) return false;
        return true;
    }

    void read_at_least(const reader& r, size_t bytes) {
        while (caller.output.size() < bytes && read_some(r, 5000)) {}
    }

    // Reads as the reader does until nothing comes for quiet_ms.
    void read_until_quiet(const reader& r, int quiet_ms) {
        while (read_some(r, quiet_ms)) {}
    }

    // The caller reads nothing more: waits until what waits unread at its end
    // stops growing, the door held back behind it.
    void wait_until_the_line_is_full() {
        int unread = -1, before = -2;
        while (unread != before) {
            before = unread;
            usleep(fill_ms * 1000);
            ioctl(line.caller, FIONREAD, &unread);
        }
    }

    // Bytes the door's end has sent that the caller's end has not yet taken
    // in (on loopback, segments that wait while the caller's reader holds its
    // socket): as far beyond the door's reach as its receive buffer.
    int sent_not_yet_received() {
        int unacknowledged = 0, unsent = 0;
        if (ioctl(line.door, SIOCOUTQ, &unacknowledged) != 0 || ioctl(line.door, SIOCOUTQNSD, &unsent) != 0) return 0;
        return std::max(0, unacknowledged - unsent);
    }

    void hang_up() {
        if (line.caller >= 0) close(line.caller);
        line.caller = -1;
    }

    std::string dir;
    test_line line;
    child_io door;
    child_io caller;  // the caller's end: output_fd is the line, output what came
    line_settings found;  // the line's settings before the door started
};

// The caller reads the stream as it goes, then presses Ctrl-K or Ctrl-S: what
// reaches it afterwards is what was already on its way. What already sits in
// the caller's own receive buffer when it presses the key is beyond the
// door's reach (tens of KB for a slow reader, as far as its window has
// grown), and so is what the door's end has sent that has not yet reached
// it; the rest, what the kernel still held for it and what the door
// sent before the key reached it, is the door's, and stays under 32 KB.
TEST_F(CallerLine, CtrlKAndXoffActWithinAFewLinesOverTcp) {
    constexpr size_t door_share_limit = 32 * 1024;
    struct key_case {
        const char* what;
        reader pace;
        char key;
    } cases[] = {
        {"Ctrl-K, caller reading as fast as it can", fast_reader, ctrl_k},
        {"Ctrl-S, caller reading as fast as it can", fast_reader, xoff},
        {"Ctrl-K, caller reading 200 KB/s", reader_200kb, ctrl_k},
        {"Ctrl-S, caller reading 200 KB/s", reader_200kb, xoff},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        start(line_kind::tcp, {"-P1", "-M32767", "STREAM"});
        view_the_stream();
        read_at_least(c.pace, caller.output.size() + steady_bytes);
        size_t at = caller.output.size();
        int unread = 0;  // in the caller's receive buffer already
        ioctl(line.caller, FIONREAD, &unread);
        int on_its_way = sent_not_yet_received();
        send_bytes(line.caller, std::string(1, c.key));
        size_t after = 0;
        if (c.key == ctrl_k) {
            ASSERT_TRUE(read_until(c.pace, action_prompt, at)) << "the view stopped";
            after = caller.output.find(action_prompt, at) - at;
        } else {
            read_until_quiet(c.pace, 500);
            after = caller.output.size() - at;
            EXPECT_EQ(caller.output.find(action_prompt, at), std::string::npos) << "the output is held";
        }
        // What sits in the receive buffer may not yet be acknowledged either:
        // the larger of the two counts, never their sum.
        size_t beyond_reach = size_t(std::max(unread, on_its_way));
        EXPECT_LT(after - std::min(after, beyond_reach), door_share_limit)
            << after << " bytes came after the key, " << unread << " of them in the caller's buffer already, "
            << on_its_way << " sent and on their way to it";
        hang_up();
        EXPECT_EQ(end_door(door).exit_code, 0);
        close_line(line);
    }
}

// A hang-up or termination signal while the door waits at a prompt, while
// its output is held by XOFF, or while the caller has stopped reading: the
// visit ends in order (exit 0) within 2 s, and the line is left as found.
TEST_F(CallerLine, HangUpAndTerminationSignalsEndEveryWait) {
    enum class wait_kind { prompt, held, stalled };
    struct signal_case {
        line_kind kind;
        wait_kind wait;
        int signal_number;
    } cases[] = {
        {line_kind::tcp, wait_kind::prompt, SIGTERM},         {line_kind::tcp, wait_kind::held, SIGHUP},
        {line_kind::tcp, wait_kind::stalled, SIGTERM},        {line_kind::unix_socket, wait_kind::prompt, SIGHUP},
        {line_kind::unix_socket, wait_kind::held, SIGTERM},   {line_kind::unix_socket, wait_kind::stalled, SIGHUP},
        {line_kind::pty, wait_kind::prompt, SIGTERM},         {line_kind::pty, wait_kind::held, SIGHUP},
        {line_kind::pty, wait_kind::stalled, SIGTERM},
    };
    const char* waits[] = {"at a prompt", "held by XOFF", "stalled"};
    for (const signal_case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.kind)) + ", " + waits[int(c.wait)] + ", " + strsignal(c.signal_number));
        start(c.kind, {"-P1", "-M32767", "STREAM"}, {}, stalled_window);
        if (c.wait == wait_kind::prompt) {
            ASSERT_TRUE(wait_for_text(caller, view_question));
            if (c.kind == line_kind::tcp) {
                EXPECT_EQ(socket_option(line.door, IPPROTO_TCP, TCP_NODELAY), 1) << "a prompt goes without Nagle's wait";
            }
        } else {
            view_the_stream();
            if (c.wait == wait_kind::held) {
                read_at_least(fast_reader, caller.output.size() + steady_bytes);
                send_bytes(line.caller, std::string(1, xoff));
                read_until_quiet(fast_reader, fill_ms);
            } else {
                wait_until_the_line_is_full();
            }
        }
        long signalled = real_monotonic_ms();
        kill(door.pid, c.signal_number);
        child_end end = end_door(door);
        long took = real_monotonic_ms() - signalled;
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_LT(took, 2000) << "ms from the signal to the end";
        EXPECT_EQ(end.output.substr(end.output.size() - std::min(end.output.size(), closing.size())), closing)
            << "the closing banner, locally";
        EXPECT_TRUE(same_settings(settings_of(c.kind, line.door), found)) << "the line's settings are put back";
        close_line(line);
    }
}

// The caller reads 1 KB a second, and the time limit runs out during the
// view: the line moves, so it is not held, and its output is not given up;
// the caller, reading faster once the limit has passed, receives the
// time-limit message and the closing banner. The clock is moved with
// faketime: the visit starts three seconds before a minute ends.
TEST_F(CallerLine, ASlowCallerWhoseLineMovesGetsTheTimeLimitMessageAndTheBanner) {
    const std::string faketime_library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (access(faketime_library.c_str(), R_OK) != 0) GTEST_SKIP() << "faketime is not installed";
    // A sanitized build would refuse a library preloaded before its runtime.
    start(line_kind::pty, {"-P1", "-T1", "-M32767", "STREAM"},
          {"LD_PRELOAD=" + faketime_library, "FAKETIME=@2024-03-01 11:59:57", "ASAN_OPTIONS=verify_asan_link_order=0"});
    view_the_stream();
    long slow_until = real_monotonic_ms() + 5000;  // the limit comes about 3 s after the start
    while (real_monotonic_ms() < slow_until && read_some(reader_1kb, 5000)) {}
    ASSERT_TRUE(read_until(fast_reader, closing, 0)) << "the closing banner came";
    child_end end = end_door(door);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(count_of(caller.output, time_message), 1u);
    EXPECT_EQ(count_of(end.output, time_message), 1u) << "the local screen shows it once";
    EXPECT_EQ(caller.output.find("Line 30000 "), std::string::npos) << "the view was cut short";
}

// A hang-up or a signal during the pause after a DOS error (the archive is a
// directory: access denied, five attempts of about three seconds each) ends
// the visit at once, with no further attempt.
TEST_F(CallerLine, AHangUpOrASignalEndsTheErrorPause) {
    ASSERT_EQ(mkdir((dir + "/D.ARC").c_str(), 0755), 0);
    const std::string report = " DOS error [ACCESS DENIED] on file [D.ARC] during [OPEN]\r\n";
    for (bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "SIGHUP" : "the caller hangs up");
        start(line_kind::unix_socket, {"-P1", "D"});
        ASSERT_TRUE(wait_for_text(door, report)) << door.output;
        long ended = real_monotonic_ms();
        if (by_signal) kill(door.pid, SIGHUP);
        else hang_up();
        child_end end = end_door(door);
        EXPECT_LT(real_monotonic_ms() - ended, 2000) << "ms from the hang-up to the end";
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(count_of(end.output, report), 1u) << end.output;
        EXPECT_EQ(end.output.substr(end.output.size() - closing.size()), closing);
        close_line(line);
    }
}

// NULs count as nothing typed, but each is taken as it comes: 10,000 of them
// at 100 KB/s, then the answer, which is not lost behind them.
TEST_F(CallerLine, NulsFromTheCallerPassAtLineSpeed) {
    start(line_kind::unix_socket, {"-P1", "T"});
    ASSERT_TRUE(wait_for_text(caller, view_question));
    for (int i = 0; i < 10; ++i) {
        send_bytes(line.caller, std::string(1000, '\0'));
        usleep(10000);
    }
    send_bytes(line.caller, "n\r");
    EXPECT_TRUE(wait_for_text(caller, closing, 1, 2000)) << caller.output;
    EXPECT_EQ(caller.output.substr(caller.output.find(view_question)), view_question + "n\r\n" + closing);
    EXPECT_EQ(end_door(door).exit_code, 0);
}

// A door waiting at a prompt, with its caller on the line, wakes for nothing
// but the clock: about once a second (context switches over 5 s).
TEST_F(CallerLine, AWaitingDoorWakesAboutOnceASecond) {
    auto switches = [](int pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        long total = 0;
        for (std::string entry; std::getline(status, entry);)
            if (entry.find("ctxt_switches:") != std::string::npos) total += std::stol(entry.substr(entry.find(':') + 1));
        return total;
    };
    start(line_kind::unix_socket, {"-P1", "T"});
    ASSERT_TRUE(wait_for_text(caller, view_question));
    long before = switches(door.pid);
    usleep(5000000);
    long woken = switches(door.pid) - before;
    EXPECT_LE(woken, 10) << "wake-ups in 5 s at a prompt";
    hang_up();
    EXPECT_EQ(end_door(door).exit_code, 0);
}

// The name of an archive that is a FIFO, a socket or a device: one report
// for each open (the listing's and the selection's), no pause, no retry, and
// the visit goes on.
TEST(ArchiveThatIsNoFile, IsRefusedAtOnce) {
    std::string dir = make_scratch();
    ASSERT_EQ(mkfifo((dir + "/P.ARC").c_str(), 0644), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/S.ARC", dir.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/Z.ARC").c_str()), 0);
    for (const char* name : {"P", "S", "Z"}) {
        SCOPED_TRACE(name);
        long started = real_monotonic_ms();
        program_run run = run_vosko_binary({name}, "\r\r", {}, dir);
        EXPECT_LT(real_monotonic_ms() - started, 2000) << "ms: no pause of three seconds";
        EXPECT_EQ(run.exit_code, 0);
        std::string report = " DOS error [ACCESS DENIED] on file [" + std::string(name) + ".ARC] during [OPEN]\r\n";
        EXPECT_EQ(count_of(run.output, report), 2u) << run.output;
        EXPECT_NE(run.output.find(closing), std::string::npos);
    }
    close(listener);
    remove_scratch(dir);
}

// A write refused on standard output (the bell of "File not found: NO<BEL>PE")
// ends the program with the DOS error as its exit code: 6 for a standard
// output found closed, 29 (write fault) for a full disk and a broken pipe;
// the caller's line is put back as found and no closing banner is sent.
TEST_F(CallerLine, ARefusedStandardOutputEndsWithItsDosError) {
    enum class output_kind { full_disk, closed, broken_pipe };
    struct refusal_case {
        const char* what;
        output_kind output;
        int exit_code;
    } cases[] = {
        {"/dev/full", output_kind::full_disk, 29},
        {"closed", output_kind::closed, 6},
        {"a broken pipe", output_kind::broken_pipe, 29},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        line = make_pty_line();
        termios found_modes{};
        tcgetattr(line.door, &found_modes);
        int pipe_ends[2] = {-1, -1};
        ASSERT_EQ(pipe(pipe_ends), 0);
        close(pipe_ends[0]);  // nobody reads
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            if (c.output == output_kind::full_disk) dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            if (c.output == output_kind::broken_pipe) dup2(pipe_ends[1], STDOUT_FILENO);
            if (c.output == output_kind::closed) close(STDOUT_FILENO);
            close_range(STDERR_FILENO + 1, ~0u, 0);
            setenv("VOSKO_LINE", line.path.c_str(), 1);
            execl(VOSKO_BINARY, VOSKO_BINARY, "-P1", "NO\aPE", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_ends[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        caller = child_io{};
        caller.output_fd = line.caller;
        read_for(caller, 100);
        EXPECT_EQ(caller.output.find("Vosko:"), std::string::npos) << "no closing banner: " << caller.output;
        termios after{};
        tcgetattr(line.door, &after);
        EXPECT_TRUE(same_modes(after, found_modes)) << "the line's modes are put back";
        close_line(line);
    }
}

}  // namespace
