// The foreground test and the lock that make a terminal one door's console.
#include "platform/host/terminal_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/host_identity.h"

namespace {

// Unix98 pseudo-terminal slaves: /dev/pts/N, majors 136 to 143, 256 each.
constexpr unsigned first_pty_major = 136;
constexpr unsigned last_pty_major = 143;
constexpr unsigned pty_minors_per_major = 256;

bool is_device(const std::string& path, dev_t number) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == number;
}

// The path of the terminal device with this number: a standard descriptor
// open on it names it; else its place in /dev/pts or /dev.
std::string device_path(dev_t number) {
    char name[256];
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (isatty(fd) && ttyname_r(fd, name, sizeof name) == 0 && is_device(name, number)) return name;
    unsigned major_number = major(number);
    if (major_number >= first_pty_major && major_number <= last_pty_major) {
        std::string path = "/dev/pts/" + std::to_string((major_number - first_pty_major) * pty_minors_per_major + minor(number));
        if (is_device(path, number)) return path;
    }
    std::string found;
    if (DIR* dev = opendir("/dev")) {
        while (dirent* entry = readdir(dev)) {
            std::string path = std::string("/dev/") + entry->d_name;
            if (entry->d_name[0] != '.' && path != "/dev/tty" && is_device(path, number)) {
                found = path;
                break;
            }
        }
        closedir(dev);
    }
    return found;
}

// The device behind fd, or the controlling terminal's.
host_identity terminal_of(int fd) {
    return fd >= 0 ? identity_of_descriptor(fd) : controlling_terminal_identity();
}

int open_device(const std::string& path) {
    int fd;
    do fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

terminal_claim refused(int fd, const char* why) {
    if (fd >= 0) close(fd);
    return {-1, why};
}

}  // namespace

terminal_claim claim_terminal(int fd) {
    host_identity id = terminal_of(fd);
    if (!id.known || !id.device) return {-1, "no terminal"};
    std::string path = device_path(id.number);
    if (path.empty()) return {-1, "the terminal's device is not found in /dev"};
    int own = open_device(path);
    if (own < 0) return {-1, "the terminal's device cannot be opened"};
    if (!isatty(own) || !same_identity(identity_of_descriptor(own), id)) return refused(own, "the terminal's device is not it");
    if (!terminal_in_foreground(own)) return refused(own, "the door is not in the terminal's foreground");
    if (flock(own, LOCK_EX | LOCK_NB) != 0) return refused(own, "another door has the terminal as its console");
    return {own, nullptr};
}

bool terminal_in_foreground(int fd) {
    pid_t group = tcgetpgrp(fd);
    // Not the controlling terminal (ENOTTY): no job of a shell competes there.
    if (group < 0) return errno == ENOTTY;
    return group == getpgrp();
}
