// The built program under an address-space limit (ulimit -v), from one the
// loader cannot live with to one that runs a whole visit: at every limit it
// ends in one of the known ways, never by an abort.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/sanitized_build.h"

namespace {

struct limited_run {
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string errors;  // what it wrote to standard error
    std::string output;  // and to standard output
};

// The demo archive viewed whole, keys from a pipe, under the limit in KiB.
limited_run run_under_limit(long kib) {
    int out[2], err[2], keys[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(keys) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{rlim_t(kib) * 1024, rlim_t(kib) * 1024};
        dup2(keys[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close_range(STDERR_FILENO + 1, ~0u, 0);
        unsetenv("VOSKO_LINE");
        setrlimit(RLIMIT_AS, &limit);
        std::string archive = std::string(VOSKO_SOURCE_DIR) + "/samples/DEMO.ARC";
        execl(VOSKO_BINARY, VOSKO_BINARY, archive.c_str(), static_cast<char*>(nullptr));
        _exit(126);
    }
    close(out[1]);
    close(err[1]);
    close(keys[0]);
    const std::string typed = "\r\r*\r" + std::string("v\rns\r") + "v\rns\rv\rns\rv\rns\rv\rns\rv\rns\r\r\r\r\r\r\r\r\r\r\r";
    (void)!write(keys[1], typed.data(), typed.size());
    close(keys[1]);
    limited_run run;
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.output, &run.errors};
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (poll(ends, 2, 10000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].revents == 0) continue;
            char chunk[4096];
            ssize_t n = read(ends[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, size_t(n));
            } else {
                close(ends[i].fd);
                ends[i].fd = -1;
            }
        }
    }
    for (const pollfd& end : ends)
        if (end.fd >= 0) close(end.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// From 2 MiB, where the kernel cannot finish the exec (SIGSEGV), through the
// loader's refusals (exit 127 with its message) and the heap's (exit 99
// with "heap: can't allocate"), to 6 MiB, which runs the visit to its
// closing banner. The limits in between are tried in steps of 8 KiB.
TEST(MemoryFloor, EveryLimitEndsInAKnownWayAndNoneAborts) {
    if (sanitized_build) GTEST_SKIP() << "a sanitized build reserves far more address space than any limit tried";
    signal(SIGPIPE, SIG_IGN);  // a door the loader refused takes no keys
    int visits = 0, heap_refusals = 0;
    for (long kib = 2048; kib <= 6144; kib += 8) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        limited_run run = run_under_limit(kib);
        if (run.signal != 0) {
            EXPECT_EQ(run.signal, SIGSEGV) << "only an exec the kernel cannot finish ends by a signal";
            EXPECT_EQ(run.output, "") << "nothing of the program ran";
        } else if (run.exit_code == 127) {
            EXPECT_TRUE(contains(run.errors, "error while loading shared libraries") ||
                        contains(run.errors, "cannot allocate TLS"))
                << run.errors;
        } else if (run.exit_code == 99) {
            ++heap_refusals;
            EXPECT_TRUE(contains(run.errors, "vosko: heap: can't allocate ")) << run.errors;
        } else {
            ++visits;
            EXPECT_EQ(run.exit_code, 0) << run.errors;
            EXPECT_TRUE(contains(run.output, "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n")) << "the closing banner";
        }
        EXPECT_FALSE(contains(run.errors, "terminate called")) << run.errors;
    }
    EXPECT_GT(heap_refusals, 0) << "some limit lets the loader through and refuses the heap";
    EXPECT_GT(visits, 0) << "some limit runs the visit";
    EXPECT_EQ(run_under_limit(6144).exit_code, 0) << "6 MiB runs the visit";
}

}  // namespace
