// Bytes per second reaching a socket caller: vosko streams a stored text
// member of 30,000 lines non-stop (the More prompt answered NS, -M32767) to
// its caller on a socket pair (fd:3); the same text goes through the same
// kind of socket from cat. vosko is timed from the NS answer to the end of
// the text at the caller's end, cat from the first byte to the last, in the
// same run; the median of the rounds is printed with the ratio.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/door_run.h"

namespace {

constexpr int default_lines = 30000;
constexpr int default_rounds = 5;
constexpr int answer_wait_ms = 20000;
const std::string first_line_start = "Line 00001 ";
const std::string view_end = "Action? ";
std::string last_line_start;  // the text's last line, to tell a whole stream

std::string stream_text(int lines) {
    std::string text;
    char line[96];
    for (int i = 1; i <= lines; ++i) {
        std::snprintf(line, sizeof line, "Line %05d of the text that streams to the caller, non-stop.\r\n", i);
        text += line;
    }
    return text;
}

// What one stream gave the caller: bytes from the first byte of the text
// to its last, and the time between them.
struct stream_figure {
    size_t bytes = 0;
    double seconds = 0;
    bool complete = false;
};

// The caller's end: everything read, and when the text began.
struct caller_end {
    int fd = -1;
    std::string seen;
    size_t text_at = std::string::npos;  // where the first line begins
    double text_started = 0;             // when the chunk holding it arrived
};

// Reads until `text` appears after position `from`, the peer closes or
// the wait runs out; the time of each chunk is taken as it arrives.
bool read_until(caller_end& caller, const std::string& text, size_t from, int timeout_ms) {
    std::vector<char> chunk(1 << 16);
    double deadline = now_seconds() + timeout_ms / 1000.0;
    while (caller.seen.find(text, from) == std::string::npos) {
        pollfd p{caller.fd, POLLIN, 0};
        int left = int((deadline - now_seconds()) * 1000);
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        ssize_t n = read(caller.fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        double arrived = now_seconds();
        caller.seen.append(chunk.data(), size_t(n));
        if (caller.text_at == std::string::npos) {
            caller.text_at = caller.seen.find(first_line_start);
            if (caller.text_at != std::string::npos) caller.text_started = arrived;
        }
    }
    return true;
}

stream_figure door_stream(const std::string& dir) {
    stream_figure figure;
    int pair[2], keys[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe2(keys, O_CLOEXEC) != 0) return figure;
    pid_t pid = start_door(dir, pair[0], keys[0], "fd:3", "STREAM.ARC");
    close(pair[0]);
    close(keys[0]);
    caller_end caller;
    caller.fd = pair[1];
    struct {
        const char* prompt;
        const char* answer;
    } steps[] = {{"(Enter)=yes? ", "\r"}, {"(Enter)=*.*? ", "\r"}, {"Action? ", "v\r"}, {"(NS)non-stop? ", "ns\r"}};
    bool answered = true;
    for (auto& step : steps) {
        answered = answered && read_until(caller, step.prompt, 0, answer_wait_ms);
        if (answered) send_all(caller.fd, step.answer);
    }
    // The stream: from the NS answer to the view's end.
    size_t asked = caller.seen.size();
    double started = now_seconds();
    if (answered && read_until(caller, view_end, asked, answer_wait_ms)) {
        double ended = now_seconds();
        figure.bytes = caller.seen.find(view_end, asked) - asked;
        figure.seconds = ended - started;
        figure.complete = caller.seen.find(last_line_start, asked) != std::string::npos;
        send_all(caller.fd, "q\r");
    }
    close(caller.fd);
    close(keys[1]);
    waitpid(pid, nullptr, 0);
    return figure;
}

stream_figure cat_stream(const std::string& dir) {
    stream_figure figure;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return figure;
    std::string text = dir + "/STREAM.TXT";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pair[0], STDOUT_FILENO);
        execlp("cat", "cat", text.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[0]);
    caller_end caller;
    caller.fd = pair[1];
    read_until(caller, std::string(1, '\0'), 0, answer_wait_ms);  // to the end: the text holds no NUL
    double ended = now_seconds();
    if (caller.text_at != std::string::npos) {
        figure.bytes = caller.seen.size() - caller.text_at;
        figure.seconds = ended - caller.text_started;
        figure.complete = true;
    }
    close(caller.fd);
    waitpid(pid, nullptr, 0);
    return figure;
}

double rate(const stream_figure& f) { return f.seconds > 0 ? double(f.bytes) / f.seconds : 0; }

stream_figure median(std::vector<stream_figure> figures) {
    std::sort(figures.begin(), figures.end(),
              [](const stream_figure& a, const stream_figure& b) { return rate(a) < rate(b); });
    return figures[figures.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : default_lines;
    int rounds = argc > 2 ? std::atoi(argv[2]) : default_rounds;
    if (lines < 1 || rounds < 1) return 2;
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/vosko-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    std::string text = stream_text(lines);
    char last[32];
    std::snprintf(last, sizeof last, "Line %05d ", lines);
    last_line_start = last;
    if (!write_file(dir + "/STREAM.TXT", text) || !write_file(dir + "/STREAM.ARC", stored_member("STREAM.TXT", text) + archive_end))
        return 1;
    std::vector<stream_figure> door, cat;
    for (int i = 0; i < rounds; ++i) {
        door.push_back(door_stream(dir));
        cat.push_back(cat_stream(dir));
    }
    stream_figure d = median(door), c = median(cat);
    std::printf("| stream to a socket caller | bytes | seconds | MB/s |\n|---|---|---|---|\n");
    std::printf("| vosko, %d lines non-stop%s | %zu | %.4f | %.2f |\n", lines, d.complete ? "" : " (INCOMPLETE)", d.bytes,
                d.seconds, rate(d) / 1e6);
    std::printf("| cat of the same text | %zu | %.4f | %.2f |\n", c.bytes, c.seconds, rate(c) / 1e6);
    std::printf("\nvosko reaches %.2f%% of cat's rate (median of %d rounds each)\n", 100.0 * rate(d) / rate(c), rounds);
    unlink((dir + "/STREAM.TXT").c_str());
    unlink((dir + "/STREAM.ARC").c_str());
    rmdir(dir.c_str());
    return d.complete ? 0 : 1;
}
