// The sysop's log, read where a sysop reads it: standard error for a door
// whose standard error is a file or pipe of the board's (pipe mode, a
// systemd service's journal), syslog for one whose standard error is the
// caller's socket (xinetd, inetd), with a real listener on /dev/log in a
// mount namespace of the test's own. What goes there: a transcript that
// standard output refuses (exit 6 or 29), and each DOS error report with
// the host's reason; an archive the door may not read is refused at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/telnet_caller.h"

namespace {

const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string visit_keys = "\r*.TXT\rv\rns\r\r\r";
constexpr long not_kept_waiting_ms = 1000;

std::string demo_archive() { return std::string(VOSKO_SOURCE_DIR) + "/samples/DEMO.ARC"; }

// A scratch folder others may enter (the door runs as nobody in some tests).
struct open_scratch {
    std::string dir = make_scratch();
    open_scratch() { chmod(dir.c_str(), 0755); }
    ~open_scratch() { remove_scratch(dir); }
};

// Everything read from fd until its end.
std::string read_to_end(int fd) {
    std::string all;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return all;
        all.append(chunk, size_t(n));
    }
}

struct refused_run {
    int exit_code = -1;
    std::string errors;
};

// The demo visit in pipe mode, its standard output as `place` sets it up in
// the child; standard error on a pipe of the test's.
refused_run visit_into(const std::function<void()>& place) {
    int keys[2], errors[2];
    if (pipe(keys) != 0 || pipe(errors) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(keys[0], STDIN_FILENO);
        dup2(errors[1], STDERR_FILENO);
        place();
        close_range(STDERR_FILENO + 1, ~0u, 0);
        unsetenv("VOSKO_LINE");
        std::string archive = demo_archive();
        execl(VOSKO_BINARY, VOSKO_BINARY, archive.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    close(errors[1]);
    send_bytes(keys[1], visit_keys);
    close(keys[1]);
    refused_run run;
    run.errors = read_to_end(errors[0]);
    close(errors[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

// Pipe mode's transcript that standard output refuses ends the visit with
// DOS's code for the refusal, and the sysop's log says why.
TEST(SysopLog, ARefusedTranscriptEndsWithItsCodeAndALine) {
    int reader[2];
    ASSERT_EQ(pipe(reader), 0);
    struct {
        const char* what;
        std::function<void()> place;
        int exit_code;
        const char* reason;
    } cases[] = {
        {"a full disk", [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); }, 29, "No space left on device"},
        {"closed", [] { close(STDOUT_FILENO); }, 6, "Bad file descriptor"},
        {"a reader that quits", [&] { dup2(reader[1], STDOUT_FILENO); }, 29, "Broken pipe"},
    };
    close(reader[0]);  // the reader has quit
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        refused_run run = visit_into(c.place);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.errors, "vosko: Standard output refused the transcript (" + std::string(c.reason) + "): exit " +
                                  std::to_string(c.exit_code) + "\n");
    }
    close(reader[1]);
}

// A reader that stops reading holds the transcript, not the door's end: a
// termination signal gives what is left a second and the door ends in
// order, exit 0.
TEST(SysopLog, AStalledTranscriptReaderCannotHoldTheEnd) {
    open_scratch scratch;
    std::string text;
    for (int i = 1; i <= 3000; ++i) text += "Line " + std::to_string(i) + " of a text no one reads to its end.\r\n";
    arc_member member;
    member.name = "BIG.TXT";
    member.data = text;
    write_file(scratch.dir + "/BIG.ARC", arc_entry(member) + arc_end());
    int keys[2], transcript[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(transcript), 0);
    pid_t door = fork();
    if (door == 0) {
        dup2(keys[0], STDIN_FILENO);
        dup2(transcript[1], STDOUT_FILENO);
        close_range(STDERR_FILENO + 1, ~0u, 0);
        unsetenv("VOSKO_LINE");
        if (chdir(scratch.dir.c_str()) != 0) _exit(126);
        execl(VOSKO_BINARY, VOSKO_BINARY, "-M5000", "BIG.ARC", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    close(transcript[1]);
    send_bytes(keys[1], "\r\rv\rns\r\r\r");
    usleep(500 * 1000);  // the pipe is full, and no one reads it
    int status = 0;
    ASSERT_EQ(waitpid(door, &status, WNOHANG), 0) << "the door waits for its reader";
    long sent = real_monotonic_ms();
    kill(door, SIGTERM);
    waitpid(door, &status, 0);
    EXPECT_LT(real_monotonic_ms() - sent, 1300);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(keys[1]);
    close(transcript[0]);
}

// One DOS error report, one line with the host's reason; a directory named
// as an archive is refused at once, with no pause and no retry, at each of
// the listing's and the selection's opens.
TEST(SysopLog, EachDosErrorReportIsALineWithTheHostsReason) {
    open_scratch scratch;
    ASSERT_EQ(mkdir((scratch.dir + "/D.ARC").c_str(), 0755), 0);
    long started = real_monotonic_ms();
    program_run run = run_vosko_binary({"D.ARC"}, "\r\r\r", {}, scratch.dir);
    EXPECT_LT(real_monotonic_ms() - started, not_kept_waiting_ms);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "vosko: D.ARC: open: is a directory\nvosko: D.ARC: open: is a directory\n");
    EXPECT_EQ(count_of(run.output, " DOS error [ACCESS DENIED] on file [D.ARC] during [OPEN]\r\n"), 2u);
}

// The archive `arc a` left with mode 0600, and a door that runs as nobody.
struct locked_archive {
    open_scratch scratch;
    std::string path = scratch.dir + "/LOCKED.ARC";
    locked_archive() {
        write_file(path, read_whole_file(demo_archive()));
        chmod(path.c_str(), 0600);
    }
};

bool can_become_nobody() { return geteuid() == 0 && getpwnam("nobody") != nullptr; }

// Reads from the caller's socket until text comes (or the end, or timeout_ms).
std::string read_until_text(int fd, const std::string& text, int timeout_ms) {
    std::string got;
    for (long end = real_monotonic_ms() + timeout_ms; got.find(text) == std::string::npos;) {
        long left = end - real_monotonic_ms();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        got.append(chunk, size_t(n));
    }
    return got;
}

// A caller of a service on the loopback port: how long the view question
// took to come, -1 when it did not.
long ask_for_view_question(int port) {
    int caller = -1;
    for (long end = real_monotonic_ms() + 5000; caller < 0 && real_monotonic_ms() < end; usleep(20 * 1000)) {
        caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(caller);
            caller = -1;
        }
    }
    if (caller < 0) return -1;
    long connected = real_monotonic_ms();
    std::string got = read_until_text(caller, view_question, 10000);
    long took = real_monotonic_ms() - connected;
    close(caller);
    return got.find(view_question) == std::string::npos ? -1 : took;
}

// The README's systemd unit run as systemd-socket-activate runs it for one
// caller (standard error a file of the service's, as the journal's stream
// is): the refusal's line is there, and the caller is not kept waiting.
TEST(SysopLog, ALockedArchiveUnderSocketActivationIsALineOnStandardError) {
    if (!can_become_nobody()) GTEST_SKIP() << "needs root to run the door as nobody";
    if (!have_program("systemd-socket-activate")) GTEST_SKIP() << "systemd-socket-activate is not installed";
    locked_archive archive;
    int port = free_loopback_port();
    std::string log = archive.scratch.dir + "/service.log";
    pid_t service = fork();
    if (service == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setsid();
        int null_fd = open("/dev/null", O_RDONLY);
        int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null_fd, STDIN_FILENO);
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        close_range(STDERR_FILENO + 1, ~0u, 0);
        std::string listen = "--listen=127.0.0.1:" + std::to_string(port);
        execlp("systemd-socket-activate", "systemd-socket-activate", "--inetd", "--accept", listen.c_str(),
               "--setenv=VOSKO_LINE=telnet:0", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
               VOSKO_BINARY, "-P1", "-T30", archive.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(service, 0);
    long took = ask_for_view_question(port);
    usleep(200 * 1000);
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    EXPECT_GE(took, 0) << "the caller got the view question";
    EXPECT_LT(took, not_kept_waiting_ms);
    EXPECT_NE(read_whole_file(log).find("vosko: " + archive.path + ": open: permission denied\n"), std::string::npos)
        << read_whole_file(log);
}

// What a body run with a private syslog gave, and what the listener got.
struct syslog_run {
    bool made = false;     // the namespace could be made
    std::string result;    // the body's own result
    std::string datagrams; // one per line, oldest first
};

// Runs body in a child with a mount namespace of its own, whose /dev holds
// only null and a syslog listener (or, with listening false, a file where
// the log daemon's socket would be: every line is refused).
syslog_run with_private_syslog(const std::function<std::string()>& body, bool listening = true) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0 ||
            mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 || chmod("/dev/null", 0666) != 0)
            _exit(1);
        int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/dev/log");
        if (!listening) write_file("/dev/log", "");
        else if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
        chmod("/dev/log", 0666);
        std::string report = body() + "\n";
        char datagram[2048];
        for (ssize_t n; (n = recv(listener, datagram, sizeof datagram, MSG_DONTWAIT)) > 0;)
            report.append(datagram, size_t(n)) += '\n';
        send_bytes(channel[1], report);
        _exit(0);
    }
    close(channel[1]);
    std::string report = read_to_end(channel[0]);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    syslog_run run;
    run.made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    size_t first_end = report.find('\n');
    if (first_end == std::string::npos) return run;
    run.result = report.substr(0, first_end);
    run.datagrams = report.substr(first_end + 1);
    return run;
}

// The README's xinetd stanza (the package's example file), with this build's
// program, the test's port and archive, the user nobody, on loopback only.
std::string xinetd_service(int port, const std::string& archive) {
    std::string stanza = read_whole_file(std::string(VOSKO_SOURCE_DIR) + "/packaging/examples/vosko.xinetd");
    stanza = std::regex_replace(stanza, std::regex("port( +)= [0-9]+"), "port$1= " + std::to_string(port));
    stanza = std::regex_replace(stanza, std::regex("user( +)= bbs"), "user$1= nobody");
    stanza = std::regex_replace(stanza, std::regex("server( +)= [^\n]*/vosko\n"), "server$1= " VOSKO_BINARY "\n");
    stanza = std::regex_replace(stanza, std::regex("[^ \n]*/NEWS\\.ARC"), archive);
    return std::regex_replace(stanza, std::regex("\n\\}"), "\n    bind        = 127.0.0.1\n}");
}

// The README's xinetd stanza, run by xinetd in the foreground with its own
// configuration: the door as nobody with an archive it may not read. The
// caller gets the view question at once, and the refusal reaches syslog,
// since the door's standard error is the caller's socket.
TEST(SysopLog, ALockedArchiveUnderXinetdIsALineInSyslog) {
    if (!can_become_nobody()) GTEST_SKIP() << "needs root for the mount namespace and the door as nobody";
    if (!have_program("xinetd")) GTEST_SKIP() << "xinetd is not installed";
    locked_archive archive;
    int port = free_loopback_port();
    std::string config = archive.scratch.dir + "/xinetd.conf";
    write_file(config, "defaults\n{\n}\n" + xinetd_service(port, archive.path));
    syslog_run run = with_private_syslog([&] {
        pid_t xinetd = fork();
        if (xinetd == 0) {
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
            close_range(STDERR_FILENO + 1, ~0u, 0);
            std::string pid_file = archive.scratch.dir + "/xinetd.pid";
            execlp("xinetd", "xinetd", "-dontfork", "-f", config.c_str(), "-pidfile", pid_file.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        long took = ask_for_view_question(port);
        usleep(300 * 1000);  // the door's second open, after the caller's going
        kill(xinetd, SIGTERM);
        waitpid(xinetd, nullptr, 0);
        return std::to_string(took);
    });
    ASSERT_TRUE(run.made) << "the namespace could not be made";
    long took = std::stol(run.result);
    EXPECT_GE(took, 0) << "the caller got the view question";
    EXPECT_LT(took, not_kept_waiting_ms);
    size_t found = run.datagrams.find("vosko[");
    ASSERT_NE(found, std::string::npos) << run.datagrams;
    std::string entry = run.datagrams.substr(found, run.datagrams.find('\n', found) - found);
    EXPECT_TRUE(entry.ends_with("]: " + archive.path + ": open: permission denied")) << entry;
    size_t line_start = run.datagrams.rfind('\n', found);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    EXPECT_EQ(run.datagrams.substr(line_start, 4), "<27>") << "an error, facility daemon: " << run.datagrams;
}

// A log daemon's socket that refuses every line: the lines are dropped, and
// the visit goes on and ends in order. The door's standard error is the
// caller's socket, as under inetd, so the lines are for syslog.
TEST(SysopLog, ALogThatRefusesDropsTheLineAndTheVisitGoesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for the mount namespace";
    open_scratch scratch;
    ASSERT_EQ(mkdir((scratch.dir + "/D.ARC").c_str(), 0755), 0);  // a refusal to log
    syslog_run run = with_private_syslog(
        [&] {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::string("no pair");
            pid_t door = fork();
            if (door == 0) {
                dup2(pair[0], STDIN_FILENO);
                dup2(pair[0], STDOUT_FILENO);
                dup2(pair[0], STDERR_FILENO);
                close_range(STDERR_FILENO + 1, ~0u, 0);
                if (chdir(scratch.dir.c_str()) != 0) _exit(126);
                setenv("VOSKO_LINE", "telnet:0", 1);
                execl(VOSKO_BINARY, VOSKO_BINARY, "-P1", "D.ARC", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(pair[0]);
            std::string got = read_until_text(pair[1], view_question, 5000);
            close(pair[1]);
            int status = 0;
            waitpid(door, &status, 0);
            bool asked = got.find(view_question) != std::string::npos;
            return std::string(asked ? "asked" : "not asked") + " exit " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        },
        false);
    ASSERT_TRUE(run.made) << "the namespace could not be made";
    EXPECT_EQ(run.result, "asked exit 0");
}

}  // namespace
