// /proc/net/tcp, /proc/PID/fd and /proc/PID/stat read for the process table.
#include "tests/support/process_table.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The socket inode of the connection, from "  N: LOCAL:PORT REMOTE:PORT ST ... INODE".
std::string connection_inode(int caller_port, int server_port) {
    // Connections accepted by an IPv6 socket are listed in tcp6 even when the caller used IPv4, so
    // both tables are searched.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The queue pair and the timer pair are each joined by a colon and read as one word,
            // which makes the inode the tenth.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            auto port_of = [](const std::string& address) {
                // The port is the hexadecimal number after the last colon: "0100007F:1F90" gives
                // 8080.
                size_t colon = address.rfind(':');
                return colon == std::string::npos ? -1 : int(std::strtol(address.c_str() + colon + 1, nullptr, 16));
            };
            // Both ends of a loopback connection are listed; the caller's own row has the ports
            // the other way round and does not match. Inode 0 marks a connection that no longer
            // belongs to a process's socket.
            if (port_of(local) == server_port && port_of(remote) == caller_port && inode != "0") return inode;
        }
    }
    return "";
}

std::vector<pid_t> all_processes() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are digits throughout are processes; for "self" the conversion stops at
        // the first letter.
        if (*entry->d_name && *end == 0) pids.push_back(pid_t(pid));
    }
    closedir(proc);
    return pids;
}

bool holds_inode(pid_t pid, const std::string& target) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    // A process that has ended, or whose descriptors this user may not list, counts as not holding
    // the socket.
    if (!fds) return false;
    bool found = false;
    while (dirent* entry = readdir(fds)) {
        char link[128] = {};
        std::string path = dir + "/" + entry->d_name;
        // readlink adds no terminator, so the buffer starts zeroed and its last byte is kept back.
        // It fails for "." and "..", which are thereby passed over.
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n > 0 && target == link) found = true;
    }
    closedir(fds);
    return found;
}

// The state and parent from /proc/PID/stat (the name may hold blanks).
bool stat_of(pid_t pid, char& state, pid_t& parent, std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return false;
    // The name runs from the first "(" to the last ")", as it may hold parentheses itself: "42 (a)
    // b) S 1" gives the name "a) b", state S and parent 1.
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    name = text.substr(open + 1, close - open - 1);
    long ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return false;
    parent = pid_t(ppid);
    return true;
}

}  // namespace

// The calling process is passed over even if it holds the socket. Where several processes share
// it, as after a fork, the first one listed in /proc is returned.
pid_t holder_of_connection(int caller_port, int server_port) {
    std::string inode = connection_inode(caller_port, server_port);
    if (inode.empty()) return -1;
    std::string target = "socket:[" + inode + "]";
    for (pid_t pid : all_processes())
        if (pid != getpid() && holds_inode(pid, target)) return pid;
    return -1;
}

// A process that ends between the listing and the reading of its stat is left out. The kernel cuts
// command names to 15 characters, so a longer name finds no ordinary program.
std::vector<pid_t> children_of(pid_t pid, const std::string& name) {
    std::vector<pid_t> children;
    for (pid_t candidate : all_processes()) {
        char state = 0;
        pid_t parent = 0;
        std::string command;
        if (stat_of(candidate, state, parent, command) && parent == pid && (name.empty() || command == name))
            children.push_back(candidate);
    }
    return children;
}

// A zombie keeps its /proc entry until its parent waits for it, so the state has to be looked at
// as well.
bool process_running(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    std::string name;
    return stat_of(pid, state, parent, name) && state != 'Z' && state != 'X';
}

int local_port_of(int fd) {
    // Large enough for either address family; the family decides which structure the port is read
    // from, and any other family gives -1.
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}
