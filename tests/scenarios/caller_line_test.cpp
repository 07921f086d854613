// The caller's line under stress, with the built program and a real line: a
// TCP connection on the loopback interface, a Unix socket pair or a
// pseudo-terminal, the test at the caller's end. Ctrl-K and XOFF over a fast
// socket, a caller who pauses now and then, the time limit on a slow line, a
// hang-up or a signal in the error pause, archives that are no files,
// refused writes to standard output, NULs from the caller and a door that
// waits without waking. (The ends of visits: visit_end_test.cpp.)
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
#include "tests/support/caller_line_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/serial_line.h"

namespace {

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

// A caller who reads as fast as it can but stops for 50 ms every 300 KB: once
// it reads again the next bytes come within a few ms, since the door's wait
// for room is woken when the room comes. No gap (from the end of a pause, or
// from a read, to the next bytes) reaches 200 ms in 20 visits over a Unix
// socket pair or over TCP (a caller's receive buffer of 64 KB, which the
// stream fills during a pause).
TEST_F(CallerLine, ACallerWhoPausesGetsTheNextBytesAtOnce) {
    constexpr size_t pause_every = 300 * 1024;
    constexpr int pause_ms = 50, visits = 20;
    constexpr long gap_limit_ms = 200;
    for (line_kind kind : {line_kind::unix_socket, line_kind::tcp}) {
        long longest = 0;
        for (int visit = 0; visit < visits; ++visit) {
            SCOPED_TRACE(std::string(name_of(kind)) + ", visit " + std::to_string(visit + 1));
            start(kind, {"-P1", "-M32767", "STREAM"}, {}, stalled_window);
            view_the_stream();
            size_t from = caller.output.size(), since_pause = 0;
            long ready_since = real_monotonic_ms();
            while (caller.output.find(action_prompt, from) == std::string::npos) {
                size_t before = caller.output.size();
                ASSERT_TRUE(read_some(fast_reader, 5000)) << "the stream went on";
                long now = real_monotonic_ms();
                longest = std::max(longest, now - ready_since);
                ready_since = now;
                since_pause += caller.output.size() - before;
                if (since_pause >= pause_every) {
                    usleep(pause_ms * 1000);
                    since_pause = 0;
                    ready_since = real_monotonic_ms();
                }
            }
            hang_up();
            EXPECT_EQ(end_door(door).exit_code, 0);
            close_line(line);
        }
        EXPECT_LT(longest, gap_limit_ms) << name_of(kind) << ": the longest gap in ms";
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
