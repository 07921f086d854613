// fork, pipes and pseudo-terminals for tests that need a whole process.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/host/host_calls.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_terminal_io.h"


// Runs a test's body in a forked child and gathers its output and how it ended. run_on_pipes and
// run_on_terminal wire the child's standard input and output, let talk work through a child_io,
// then pass that child_io to finish, which adds the remaining output and reaps the child. The
// helpers after them wait on output, processes or conditions, with deadlines on the real monotonic
// clock.
int64_t real_monotonic_ms() { return real_host_calls().monotonic_ns() / 1000000; }

namespace {

constexpr int output_fd_in_child = STDOUT_FILENO;

void exit_child(int code) { _exit(code); }

// Leaves by _exit, so the child neither returns into the test runner nor flushes stdio buffers
// copied from the parent, which would print their text twice.
[[noreturn]] void run_child(const child_body& body) {
    set_end_trap(exit_child);
    _exit(body());
}

void read_available(int fd, std::string& output, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0) {
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        // At end of file poll reports ready at once, so without this return the loop would spin.
        if (n <= 0) return;
        output.append(chunk, size_t(n));
        // Only the first wait uses the time-out; after that the loop takes just what is already
        // there.
        timeout_ms = 0;
    }
}

constexpr long child_time_limit_ms = 20000;  // a child still running then is hung: it is killed

// Reads until the child has ended and nothing more comes.
void finish(child_io& io, child_end& end) {
    int status = 0;
    bool status_known = true;
    long limit = real_monotonic_ms() + child_time_limit_ms;
    for (;;) {
        // Reading between the checks keeps a child with much output from blocking on a full pipe
        // and never ending. The 20 ms also pace the loop.
        read_available(io.output_fd, io.output, 20);
        pid_t done = waitpid(io.pid, &status, WNOHANG);
        if (done == io.pid) break;
        if (done < 0 && errno == ECHILD) {  // the talk reaped it: its end is unknown
            status_known = false;
            break;
        }
        // The loop goes on after the kill, so waitpid still reaps the child and its signal is
        // reported.
        if (real_monotonic_ms() > limit) kill(io.pid, SIGKILL);
    }
    // Picks up what the child wrote between the last read and its end.
    read_available(io.output_fd, io.output, 0);
    end.output = io.output;
    if (!status_known) return;
    // A body returning 3 gives exit_code 3 and signal 0; a killed child gives -1 and 9.
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
}

}  // namespace

child_end run_on_pipes(const child_body& body, const child_talk& talk) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], output_fd_in_child);
        close(in[0]);
        // If the child kept this writing end, its own standard input would never reach end of
        // file.
        close(in[1]);
        close(out[0]);
        close(out[1]);
        run_child(body);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);  // a child that ended early must not end the tests
    child_io io;
    io.pid = pid;
    io.keys_fd = in[1];
    io.output_fd = out[0];
    talk(io);
    // Closed before finish, so that a child reading to end of file can end.
    close(in[1]);
    child_end end;
    finish(io, end);
    close(out[0]);
    return end;
}

terminal_end run_on_terminal(int rows, int columns, const child_body& body, const child_talk& talk) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    terminal_end end;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return end;
    // Taken before the fork, so the child cannot have changed the modes yet.
    tcgetattr(slave, &end.modes_before);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        // The slave may itself be descriptor 0 or 1 if those were free; closing it then would cut
        // the child's own input or output.
        if (slave > STDOUT_FILENO) close(slave);
        run_child(body);
    }
    child_io io;
    io.pid = pid;
    io.keys_fd = master;
    io.output_fd = master;
    io.terminal_fd = slave;
    talk(io);
    finish(io, end);
    tcgetattr(slave, &end.modes_after);
    // Held open until here so that the modes can be read after the child has ended.
    close(slave);
    close(master);
    return end;
}

bool read_until(child_io& io, const std::string& text, int timeout_ms) {
    long end = real_monotonic_ms() + timeout_ms;
    // Text read earlier counts too, so a second wait for the same prompt succeeds at once.
    while (io.output.find(text) == std::string::npos) {
        long left = end - real_monotonic_ms();
        if (left <= 0) return false;
        read_available(io.output_fd, io.output, int(left));
    }
    return true;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold a parenthesis, so the last one counts: "42 (a) b) S
    // 1" gives S. A process that is gone leaves the text empty, which gives 0.
    size_t after_name = text.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= text.size() ? 0 : text[after_name + 2];
}

bool eventually(const std::function<bool()>& check, int timeout_ms) {
    for (int64_t end = real_monotonic_ms() + timeout_ms; real_monotonic_ms() < end; usleep(5000))
        if (check()) return true;
    // One last look after the deadline, so check runs at least once even with a time-out of 0.
    return check();
}
