// What the line benchmarks share: stored ARC archives written for a run,
// vosko started with its caller's line on a descriptor or a device path, its
// keys on a pipe that stays silent and its local copy thrown away, and the
// socket pairs the caller's line is made of.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A stored member (method 2): its header and its data.
inline std::string stored_member(const std::string& name, const std::string& data) {
    std::string s = "\x1A\x02";
    std::string field = name;
    field.resize(13, '\0');
    s += field;
    put_le(s, uint32_t(data.size()), 4);
    put_le(s, 0x5496, 2);  // date
    put_le(s, 0x6000, 2);  // time
    put_le(s, 0, 2);       // check value: the viewer does not test it
    put_le(s, uint32_t(data.size()), 4);
    return s + data;
}

inline const std::string archive_end("\x1A\x00", 2);

inline bool write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline void send_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Starts vosko -P1 -M32767 on the archive in dir (and the further
// archives after it), VOSKO_LINE set to `setting`; line_fd (when not -1)
// becomes its descriptor 3, keys its standard input; in_child (when given)
// runs in the child first. With `under` (a program found on PATH and its
// arguments) the door runs under that program.
inline pid_t start_door(const std::string& dir, int line_fd, int keys, const std::string& setting,
                        const std::string& archive, void (*in_child)() = nullptr,
                        const std::vector<std::string>& under = {}, const std::vector<std::string>& further = {}) {
    constexpr int door_line_fd = 3;
    constexpr int spare_fds = 10;
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (in_child) in_child();
    // Out of the way first: either may sit where the other goes.
    int line = line_fd >= 0 ? fcntl(line_fd, F_DUPFD, spare_fds) : -1;
    keys = fcntl(keys, F_DUPFD, spare_fds);
    if (line >= 0) dup2(line, door_line_fd);
    dup2(keys, STDIN_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close_range(line >= 0 ? door_line_fd + 1 : door_line_fd, ~0u, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VOSKO_LINE", setting.c_str(), 1);
    std::vector<std::string> words = under;
    for (const char* word : {VOSKO_BINARY, "-P1", "-M32767"}) words.push_back(word);
    words.push_back(archive);
    words.insert(words.end(), further.begin(), further.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

enum class socket_kind { unix_pair, tcp_loopback };

// A connected pair: ends[0] for the sender (the door or cat), ends[1] for the caller.
inline bool connect_pair(socket_kind kind, int ends[2]) {
    if (kind == socket_kind::unix_pair) return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ends[1] = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    ok = ok && connect(ends[1], reinterpret_cast<sockaddr*>(&address), size) == 0;
    ends[0] = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    close(listener);
    return ends[0] >= 0;
}
