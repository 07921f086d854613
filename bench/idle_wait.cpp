// CPU used by a door that waits: at a prompt (vosko on the demo archive, its
// key pipe open and silent, so that it waits at the view question), and with
// its output held in the middle of a long view, by the caller's XOFF or by
// a caller who has stopped reading, over a Unix socket pair (fd:3) and over
// TCP on the loopback interface. After the wait the CPU time the door used
// (the scheduler's count) is set against the wall time.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/door_run.h"

namespace {

constexpr int view_lines = 60000;
constexpr size_t read_before_hold = 256 * 1024;  // the stream in its steady state first
constexpr char xoff = 19;

// Time the process has run on a CPU, in seconds (the scheduler's count).
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long on_cpu_ns = 0;
    stat >> on_cpu_ns;
    return double(on_cpu_ns) / 1e9;
}

void report(const char* what, pid_t pid, double wait) {
    double cpu_before = cpu_seconds(pid);
    double start = now_seconds();
    usleep(useconds_t(wait * 1e6));
    double cpu = cpu_seconds(pid) - cpu_before;
    double wall = now_seconds() - start;
    std::printf("| %s | %.1f s | %.4f s | %.3f%% |\n", what, wall, cpu, 100.0 * cpu / wall);
}

// Reads from the caller's end until text has come (or 20 s pass).
bool read_until(int fd, std::string& seen, const std::string& text, size_t at_least = 0) {
    char chunk[65536];
    double deadline = now_seconds() + 20;
    while (seen.find(text) == std::string::npos || seen.size() < at_least) {
        pollfd p{fd, POLLIN, 0};
        int left = int((deadline - now_seconds()) * 1000);
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        seen.append(chunk, size_t(n));
    }
    return true;
}

// Reads what comes until nothing has come for quiet_ms.
void read_until_quiet(int fd, int quiet_ms) {
    char chunk[65536];
    for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, quiet_ms) > 0;)
        if (read(fd, chunk, sizeof chunk) <= 0) return;
}

// The door in the middle of a non-stop view, its output held by XOFF or by
// a caller who reads no more; its CPU over the wait.
bool held_view(const std::string& dir, bool tcp, bool by_xoff, double wait) {
    int pair[2], keys[2];
    if (!connect_pair(tcp ? socket_kind::tcp_loopback : socket_kind::unix_pair, pair)) return false;
    if (pipe2(keys, O_CLOEXEC) != 0) return false;
    pid_t pid = start_door(dir, pair[0], keys[0], "fd:3", "VIEW");
    close(pair[0]);
    close(keys[0]);
    std::string seen;
    bool there = true;
    for (const auto& [prompt, answer] : {std::pair<std::string, std::string>{"(Enter)=yes? ", "\r"},
                                         {"*.*? ", "\r"}, {"Action? ", "v\r"}, {"(NS)non-stop? ", "ns\r"}}) {
        there = there && read_until(pair[1], seen, prompt);
        if (there) send_all(pair[1], answer);
    }
    there = there && read_until(pair[1], seen, "Story line", seen.size() + read_before_hold);
    if (there && by_xoff) {
        send_all(pair[1], std::string(1, xoff));
        read_until_quiet(pair[1], 300);
    } else if (there) {
        usleep(500000);  // the kernel's buffers fill, and the door is held back behind them
    }
    if (there) {
        std::string what = std::string(by_xoff ? "output held by XOFF" : "caller not reading") + ", " +
                           (tcp ? "TCP" : "Unix socket");
        report(what.c_str(), pid, wait);
    }
    close(pair[1]);  // the caller hangs up: the visit ends in order
    close(keys[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return there && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    double wait = argc > 1 ? std::atof(argv[1]) : 10.0;
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/vosko-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    std::string story;
    for (int i = 1; i <= view_lines; ++i) story += "Story line " + std::to_string(i) + " of the view that is held.\r\n";
    if (!write_file(dir + "/VIEW.ARC", stored_member("STORY.TXT", story) + archive_end)) return 1;

    std::printf("| the door waits | wall | CPU | of a core |\n|---|---|---|---|\n");
    int keys[2];
    if (pipe2(keys, O_CLOEXEC) != 0) return 1;
    std::string archive = std::string(VOSKO_SOURCE_DIR) + "/samples/DEMO.ARC";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(keys[0], STDIN_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        unsetenv("VOSKO_LINE");
        execl(VOSKO_BINARY, VOSKO_BINARY, archive.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    usleep(200000);  // at the view question
    report("at a prompt", pid, wait);
    close(keys[1]);  // end of input: the visit ends in order
    int status = 0;
    waitpid(pid, &status, 0);

    bool all_held = true;
    for (bool tcp : {false, true})
        for (bool by_xoff : {true, false}) all_held = held_view(dir, tcp, by_xoff, wait) && all_held;
    unlink((dir + "/VIEW.ARC").c_str());
    rmdir(dir.c_str());
    if (!all_held) std::printf("\nsome held views did not get there or did not end in order (exit 0)\n");
    return all_held ? 0 : 1;
}
