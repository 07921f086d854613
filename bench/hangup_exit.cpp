// Time from the caller's hang-up to the door's exit: vosko serves a caller
// on a socket pair (fd:3) or on a pseudo-terminal (the door opens the slave
// by its path, the caller holds the master); the caller hangs up at the view
// question, in the middle of a long listing, or in the middle of a long view,
// by closing its end. The time from that close to the door's exit is taken
// over several rounds; the median and the longest are printed as a table.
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
    int status = 0;
    double ended = -1;
    for (double limit = hung_up + (there ? exit_wait_ms / 1000.0 : 0); now_seconds() < limit;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = now_seconds();
            break;
        }
        usleep(200);
    }
    if (ended < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(keys[1]);
    if (!there || ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ended - hung_up;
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
            std::sort(times.begin(), times.end());
            double median = times.empty() ? -1 : times[times.size() / 2] * 1000;
            double longest = times.empty() ? -1 : times.back() * 1000;
            std::printf("| %s | %s | %.1f | %.1f | %zu of %d |\n", w.name, pty ? "pseudo-terminal" : "socket", median,
                        longest, times.size(), rounds);
        }
    }
    for (const char* name : {"/BIG.ARC", "/VIEW.ARC", "/T.ARC"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
    if (!all_ended) std::printf("\nsome rounds did not end in order (exit 0) or did not reach the hang-up\n");
    return all_ended ? 0 : 1;
}
