// Time from the caller's hang-up to the door's exit: vosko serves a caller
// on a socket pair (fd:3) or on a pseudo-terminal (the door opens the slave
// by its path, the caller holds the master); the caller hangs up at the view
// question, in the middle of a long listing, or in the middle of a long view,
// by closing its end. Then the visits whose output cannot move when they
// end, with archives still to come: held by XOFF when the caller hangs up,
// or stalled (the caller reads no more) when SIGTERM comes. The time from
// the end to the door's exit is taken over several rounds; the median and
// the longest are printed as tables.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/door_run.h"

namespace {

constexpr int default_rounds = 5;
constexpr int answer_wait_ms = 20000;
constexpr int exit_wait_ms = 30000;
constexpr int listing_members = 6000;
constexpr int view_lines = 6000;
const std::string view_question = "(Enter)=yes? ";
const std::string more_prompt = "(NS)non-stop? ";
constexpr char xoff = 19;
constexpr int held_settle_ms = 300;  // the buffers on the way fill behind a hold or a caller who stopped reading

// Reads what has come within 50 ms; false once nothing came.
bool read_some(int fd, char* chunk, size_t size) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 50) > 0 && read(fd, chunk, size) > 0;
}

// Reads from the caller's end until text has come.
bool read_until(int fd, std::string& seen, const std::string& text) {
    char chunk[65536];
    double deadline = now_seconds() + answer_wait_ms / 1000.0;
    while (seen.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        int left = int((deadline - now_seconds()) * 1000);
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        seen.append(chunk, size_t(n));
    }
    return true;
}

struct where {
    const char* name;
    std::string archive;
    std::vector<std::pair<std::string, std::string>> steps;  // prompt seen, answer typed
    std::string last_seen;                                   // the caller hangs up once it has seen this
};

// The door's end of the line and the caller's: a socket pair, or a
// pseudo-terminal whose slave the door opens by its path.
struct line_pair {
    int door = -1;     // passed as descriptor 3 (socket) or -1 (pty)
    int caller = -1;
    int held = -1;     // a pty's slave, held open until the hang-up so that the master reads no end before the door opens it
    std::string setting;
};

line_pair make_line(bool pty) {
    line_pair line;
    if (!pty) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return line;
        line.door = pair[0];
        line.caller = pair[1];
        line.setting = "fd:3";
        return line;
    }
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return line;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    line.caller = master;
    line.held = slave;
    line.setting = name;
    return line;
}

// Waits for the door's exit (killing it after exit_wait_ms, at once when
// `wait` is false): seconds from `ended`, or -1 when it did not end in
// order (exit 0).
double seconds_to_exit(pid_t pid, double ended, bool wait = true) {
    int status = 0;
    double exited = -1;
    for (double limit = ended + (wait ? exit_wait_ms / 1000.0 : 0); now_seconds() < limit;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = now_seconds();
            break;
        }
        usleep(200);
    }
    if (exited < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return exited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? exited - ended : -1;
}

// Seconds from the hang-up to the exit, or -1 when the visit did not get
// there or the door did not end in order (exit code 0).
double hang_up_round(const std::string& dir, const where& w, bool pty) {
    line_pair line = make_line(pty);
    int keys[2];
    if (line.caller < 0 || pipe2(keys, O_CLOEXEC) != 0) return -1;
    pid_t pid = start_door(dir, line.door, keys[0], line.setting, w.archive);
    if (line.door >= 0) close(line.door);
    close(keys[0]);
    std::string seen;
    bool there = true;
    for (const auto& [prompt, answer] : w.steps) {
        there = there && read_until(line.caller, seen, prompt);
        if (there) send_all(line.caller, answer);
    }
    there = there && read_until(line.caller, seen, w.last_seen);
    double hung_up = now_seconds();
    close(line.caller);
    if (line.held >= 0) close(line.held);
    double took = seconds_to_exit(pid, hung_up, there);
    close(keys[1]);
    return there ? took : -1;
}

// The view held by XOFF (then a hang-up) or stalled (then SIGTERM), with
// `archives` named in all: the view's and T's after it.
double held_round(const std::string& dir, bool pty, bool stalled, int archives) {
    line_pair line = make_line(pty);
    int keys[2];
    if (line.caller < 0 || pipe2(keys, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> more(size_t(archives - 1), "T");
    pid_t pid = start_door(dir, line.door, keys[0], line.setting, "VIEW", nullptr, {}, more);
    if (line.door >= 0) close(line.door);
    close(keys[0]);
    std::string seen;
    bool there = true;
    for (const auto& [prompt, answer] : std::vector<std::pair<std::string, std::string>>{
             {view_question, "\r"}, {"*.*? ", "\r"}, {"Action? ", "v\r"}, {more_prompt, "ns\r"}}) {
        there = there && read_until(line.caller, seen, prompt);
        if (there) send_all(line.caller, answer);
    }
    there = there && read_until(line.caller, seen, "Story line 2000\r\n");
    if (there && !stalled) {
        send_all(line.caller, std::string(1, xoff));
        usleep(held_settle_ms * 1000);
        for (char chunk[65536]; read_some(line.caller, chunk, sizeof chunk);) {}
    }
    if (there && stalled) usleep(held_settle_ms * 1000);
    double ended = now_seconds();
    if (stalled) kill(pid, SIGTERM);
    else close(line.caller);
    double took = seconds_to_exit(pid, ended, there);
    if (stalled) close(line.caller);
    if (line.held >= 0) close(line.held);
    close(keys[1]);
    return there ? took : -1;
}

void print_times(const char* what, const char* line, std::vector<double> times, int rounds) {
    std::sort(times.begin(), times.end());
    double median = times.empty() ? -1 : times[times.size() / 2] * 1000;
    double longest = times.empty() ? -1 : times.back() * 1000;
    std::printf("| %s | %s | %.1f | %.1f | %zu of %d |\n", what, line, median, longest, times.size(), rounds);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : default_rounds;
    if (rounds < 1) return 2;
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/vosko-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    std::string many, story;
    for (int i = 1; i <= listing_members; ++i) many += stored_member("M" + std::to_string(i) + ".TXT", "x");
    for (int i = 1; i <= view_lines; ++i) story += "Story line " + std::to_string(i) + "\r\n";
    if (!write_file(dir + "/BIG.ARC", many + archive_end) ||
        !write_file(dir + "/VIEW.ARC", stored_member("STORY.TXT", story) + archive_end) ||
        !write_file(dir + "/T.ARC", stored_member("NOTE.TXT", "A note.\r\n") + archive_end))
        return 1;
    const where places[] = {
        {"at a prompt", "T", {}, view_question},
        {"during a listing", "BIG", {{more_prompt, "ns\r"}}, "M100.TXT "},
        {"during a view", "VIEW", {{view_question, "\r"}, {"*.*? ", "\r"}, {"Action? ", "v\r"}, {more_prompt, "ns\r"}},
         "Story line 100\r\n"},
    };
    bool all_ended = true;
    std::printf("| hang-up | line | median ms | longest ms | rounds |\n|---|---|---|---|---|\n");
    for (const where& w : places) {
        for (bool pty : {false, true}) {
            std::vector<double> times;
            for (int i = 0; i < rounds; ++i) {
                double t = hang_up_round(dir, w, pty);
                if (t < 0) all_ended = false;
                else times.push_back(t);
            }
            print_times(w.name, pty ? "pseudo-terminal" : "socket", times, rounds);
        }
    }
    std::printf("\n| output that cannot move, then | line | median ms | longest ms | rounds |\n|---|---|---|---|---|\n");
    for (bool stalled : {false, true}) {
        for (bool pty : {false, true}) {
            for (int archives : {1, 10, 100, 1000}) {
                std::vector<double> times;
                for (int i = 0; i < rounds; ++i) {
                    double t = held_round(dir, pty, stalled, archives);
                    if (t < 0) all_ended = false;
                    else times.push_back(t);
                }
                std::string what = std::string(stalled ? "stalled, SIGTERM" : "held by XOFF, hang-up") + ", " +
                                   std::to_string(archives) + (archives == 1 ? " archive" : " archives");
                print_times(what.c_str(), pty ? "pseudo-terminal" : "socket", times, rounds);
            }
        }
    }
    for (const char* name : {"/BIG.ARC", "/VIEW.ARC", "/T.ARC"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
    if (!all_ended) std::printf("\nsome rounds did not end in order (exit 0) or did not reach the hang-up\n");
    return all_ended ? 0 : 1;
}
