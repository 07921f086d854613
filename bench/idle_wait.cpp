// CPU used by a door that waits at a prompt: vosko is started on the demo
// archive with a key pipe that stays open and silent, so it waits at the view
// question; after the wait the CPU time it used (from the scheduler's count)
// is set against the wall time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

namespace {

// Time the process has run on a CPU, in nanoseconds (the scheduler's count).
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long on_cpu_ns = 0;
    stat >> on_cpu_ns;
    return double(on_cpu_ns) / 1e9;
}

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    double wait = argc > 1 ? std::atof(argv[1]) : 10.0;
    int keys[2];
    if (pipe(keys) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
    posix_spawn_file_actions_addclose(&actions, keys[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string archive = std::string(VOSKO_SOURCE_DIR) + "/samples/DEMO.ARC";
    char* args[] = {const_cast<char*>(VOSKO_BINARY), archive.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, VOSKO_BINARY, &actions, nullptr, args, environ) != 0) return 1;
    close(keys[0]);
    double start = now_seconds();
    usleep(useconds_t(wait * 1e6));
    double cpu = cpu_seconds(pid);
    double wall = now_seconds() - start;
    close(keys[1]);  // end of input: the visit ends in order
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("| waiting at a prompt | %.1f s wall | %.3f s CPU | %.3f%% of a core |\n", wall, cpu,
                100.0 * cpu / wall);
    return 0;
}
