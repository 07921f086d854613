// Host objects by inode or device number, with /dev/tty seen through to the
// terminal behind it.
#include "platform/host/host_identity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// /dev/tty: fstat reports this device for the controlling terminal, whatever it is.
const dev_t controlling_tty_device = makedev(5, 0);

// A device number as the kernel hands it out in TIOCGDEV and tty_nr.
dev_t decode_kernel_device(unsigned long value) {
    unsigned int major_part = unsigned((value >> 8) & 0xFFF);
    unsigned int minor_part = unsigned((value & 0xFF) | ((value >> 12) & 0xFFF00));
    return makedev(major_part, minor_part);
}

host_identity device_identity(dev_t number) {
    host_identity id;
    id.known = true;
    id.device = true;
    id.number = number;
    return id;
}

host_identity identity_of_stat(const struct stat& info) {
    if (S_ISCHR(info.st_mode)) return device_identity(info.st_rdev);
    host_identity id;
    id.known = true;
    id.number = info.st_dev;
    id.inode = info.st_ino;
    return id;
}

// tty_nr, the seventh field of /proc/self/stat; the second field (the
// command's name) may hold blanks and parentheses, so fields count from its
// last ')'.
host_identity terminal_from_proc() {
    FILE* stat_file = std::fopen("/proc/self/stat", "re");
    if (!stat_file) return {};
    char text[1024] = {};
    size_t got = std::fread(text, 1, sizeof text - 1, stat_file);
    std::fclose(stat_file);
    text[got] = 0;
    const char* after_name = std::strrchr(text, ')');
    if (!after_name) return {};
    char state = 0;
    long parent = 0, group = 0, session = 0;
    unsigned long tty_nr = 0;
    if (std::sscanf(after_name + 1, " %c %ld %ld %ld %lu", &state, &parent, &group, &session, &tty_nr) != 5) return {};
    return tty_nr == 0 ? host_identity{} : device_identity(decode_kernel_device(tty_nr));
}

}  // namespace

host_identity identity_of_descriptor(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return {};
    if (S_ISCHR(info.st_mode) && info.st_rdev == controlling_tty_device) {
        unsigned int real = 0;
        if (ioctl(fd, TIOCGDEV, &real) == 0) return device_identity(decode_kernel_device(real));
        return terminal_from_proc();
    }
    return identity_of_stat(info);
}

host_identity identity_of_path(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    if (S_ISCHR(info.st_mode) && info.st_rdev == controlling_tty_device) return controlling_terminal_identity();
    return identity_of_stat(info);
}

host_identity controlling_terminal_identity() {
    int fd;
    do fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return {};  // no controlling terminal
    host_identity id = identity_of_descriptor(fd);
    close(fd);
    return id;
}

bool same_identity(const host_identity& a, const host_identity& b) {
    if (!a.known || !b.known || a.device != b.device) return false;
    return a.number == b.number && (a.device || a.inode == b.inode);
}
