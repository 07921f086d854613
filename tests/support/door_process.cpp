// Processes for visits with a real caller: the door and the caller's client.
#include "tests/support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/host_terminal_io.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"

namespace {

constexpr int door_line_fd = 3;
constexpr long door_time_limit_ms = 20000;  // a door still running then is hung: it is killed
constexpr int file_poll_ms = 10;            // how often a growing output file is looked at

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

// In the forked child, before the exec: descriptors in place, the session and
// its terminal.
[[noreturn]] void become_door(const door_options& o, int in, int out, char** argv, char** envp) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies leaves no door behind
    setsid();
    if (!o.terminal.empty()) {
        int tty = open(o.terminal.c_str(), O_RDWR);
        if (tty >= 0) ioctl(tty, TIOCSCTTY, 0);
    }
    // Out of the way first: any of them may sit where another one goes.
    constexpr int spare_fds = 10;
    int line = o.line_fd >= 0 ? fcntl(o.line_fd, F_DUPFD, spare_fds) : -1;
    if (!o.stdin_path.empty() && o.stdin_path != closed_stdin) in = open(o.stdin_path.c_str(), O_RDONLY);
    in = fcntl(in, F_DUPFD, spare_fds);
    out = fcntl(out, F_DUPFD, spare_fds);
    if (line >= 0) dup2(line, door_line_fd);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    if (o.stdin_path == closed_stdin) close(STDIN_FILENO);
    // Nothing else of the test's: a caller's end held here would keep the line up.
    close_range(o.line_fd >= 0 ? door_line_fd + 1 : door_line_fd, ~0u, 0);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

// An unlinked file for the door's standard output: the door writes, the test reads.
bool output_file(int& write_fd, int& read_fd) {
    char name[] = "/tmp/vosko-screen-XXXXXX";
    write_fd = mkostemp(name, O_CLOEXEC);
    if (write_fd < 0) return false;
    read_fd = open(name, O_RDONLY | O_CLOEXEC);
    unlink(name);
    return read_fd >= 0;
}

bool regular_file(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

child_io start_door(const door_options& options) {
    child_io io;
    int keys[2] = {-1, -1};
    int screen = -1;
    if (options.stdio_fd < 0 && (pipe2(keys, O_CLOEXEC) != 0 || !output_file(screen, io.output_fd))) return io;
    std::vector<std::string> argv_text{VOSKO_BINARY};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    std::vector<std::string> settings{"VOSKO_LINE", "VOSKO_CALLER_CHARSET"};
    settings.insert(settings.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env_text = merged_environment(settings);
    std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);
    int in = options.stdio_fd >= 0 ? options.stdio_fd : keys[0];
    int out = options.stdio_fd >= 0 ? options.stdio_fd : screen;
    pid_t pid = fork();
    if (pid == 0) become_door(options, in, out, argv.data(), envp.data());
    io.pid = pid;
    if (options.stdio_fd < 0) {
        close(keys[0]);
        close(screen);
        io.keys_fd = keys[1];
    }
    signal(SIGPIPE, SIG_IGN);  // a door that ended early must not end the tests
    return io;
}

child_end end_door(child_io& io) {
    child_end end;
    int status = 0;
    for (long limit = real_monotonic_ms() + door_time_limit_ms;;) {
        pid_t done = waitpid(io.pid, &status, WNOHANG);
        if (done == io.pid || (done < 0 && errno != EINTR)) break;
        if (real_monotonic_ms() > limit) kill(io.pid, SIGKILL);
        read_for(io, file_poll_ms);
    }
    read_for(io, file_poll_ms);
    io.pid = -1;
    for (int* fd : {&io.keys_fd, &io.output_fd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    end.output = io.output;
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

void send_bytes(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return;
        done += size_t(n);
    }
}

child_io start_on_terminal(const std::vector<std::string>& argv_text, int rows, int columns) {
    child_io io;
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    std::vector<std::string> texts = argv_text;
    std::vector<char*> argv = pointers(texts);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close_range(STDERR_FILENO + 1, ~0u, 0);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return io;
    io.pid = pid;
    io.keys_fd = io.output_fd = io.terminal_fd = master;
    return io;
}

bool wait_for_raw_terminal(const child_io& io, int timeout_ms) {
    for (long end = real_monotonic_ms() + timeout_ms; real_monotonic_ms() < end;) {
        termios modes{};  // a master reports its slave's modes
        if (tcgetattr(io.terminal_fd, &modes) == 0 && !(modes.c_lflag & ICANON)) return true;
        usleep(file_poll_ms * 1000);
    }
    return false;
}

std::string read_for(child_io& io, int quiet_ms) {
    std::string got;
    bool file = regular_file(io.output_fd);
    for (long end = real_monotonic_ms() + quiet_ms, left = quiet_ms; left >= 0; left = end - real_monotonic_ms()) {
        pollfd p{io.output_fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) break;
        char chunk[4096];
        ssize_t n = read(io.output_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && file) {
            // The end of what the door has written so far.
            if (left > 0) usleep(useconds_t(std::min<long>(left, file_poll_ms) * 1000));
            if (left == 0) break;
            continue;
        }
        if (n <= 0) break;  // the end, or a terminal whose program has gone
        got.append(chunk, size_t(n));
    }
    io.output += got;
    return got;
}

bool wait_for_text(child_io& io, const std::string& text, size_t times, int timeout_ms) {
    constexpr int step_ms = 20;
    for (long end = real_monotonic_ms() + timeout_ms; count_of(io.output, text) < times;) {
        if (real_monotonic_ms() > end) return false;
        read_for(io, step_ms);
    }
    return true;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
