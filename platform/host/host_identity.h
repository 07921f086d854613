// What a host descriptor is, so that the caller's line can be told from the
// local console however each was opened: one socket, pipe or file is one
// inode; a terminal is its device, /dev/tty included (which names the
// controlling terminal, never itself).
#pragma once

#include <sys/types.h>

#include <string>

struct host_identity {
    bool known = false;   // false: nothing open there
    bool device = false;  // a character device, told by its device number
    dev_t number = 0;     // the device's number, or the file system's for an inode
    ino_t inode = 0;      // the inode (not for a device)
};

// The object open on fd (unknown when fd is not open).
host_identity identity_of_descriptor(int fd);
// The object the path names, following links (unknown when it does not exist).
host_identity identity_of_path(const std::string& path);
// The controlling terminal's device, from TIOCGDEV on /dev/tty or else from
// tty_nr in /proc/self/stat (unknown when there is none).
host_identity controlling_terminal_identity();

bool same_identity(const host_identity& a, const host_identity& b);
