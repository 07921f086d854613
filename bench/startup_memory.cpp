// Start-up and memory: the time from exec to the usage line and the end of a
// run with no parameters (median and best of 50), and the peak resident
// memory of that run and of a whole visit to the demo archive that views
// every member (from wait4's rusage).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/door_run.h"

extern char** environ;

namespace {

constexpr int runs = 50;

struct run_result {
    double seconds = -1;
    long peak_kib = 0;
};

run_result run(const std::vector<std::string>& args, const std::string& keys) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    std::vector<std::string> texts{VOSKO_BINARY};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    double start = now_seconds();
    // fork, not posix_spawn: a child that shares the parent's memory until
    // its exec would count the parent's pages as its own.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[0], 0);
        close(pipe_ends[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execve(VOSKO_BINARY, argv.data(), environ);
        _exit(127);
    }
    close(pipe_ends[0]);
    if (pid < 0) return {};
    send_all(pipe_ends[1], keys);
    close(pipe_ends[1]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    run_result r;
    r.seconds = now_seconds() - start;
    r.peak_kib = usage.ru_maxrss;
    return r;
}

}  // namespace

int main() {
    std::vector<double> times;
    long startup_peak = 0;
    for (int i = 0; i < runs; ++i) {
        run_result r = run({}, "");
        if (r.seconds < 0) return 1;
        times.push_back(r.seconds);
        startup_peak = std::max(startup_peak, r.peak_kib);
    }
    std::sort(times.begin(), times.end());
    std::string keys = "\r\r";
    for (int i = 0; i < 20; ++i) keys += "v\rns\r\r";
    run_result visit = run({VOSKO_SOURCE_DIR "/samples/DEMO.ARC"}, keys + "q\r");
    std::printf("| start-up to the usage line (median / best of %d) | peak memory, no parameters | peak memory, a "
                "whole visit |\n|---|---|---|\n| %.2f ms / %.2f ms | %.1f MiB | %.1f MiB |\n",
                runs, times[times.size() / 2] * 1000, times[0] * 1000, double(startup_peak) / 1024,
                double(visit.peak_kib) / 1024);
    return 0;
}
