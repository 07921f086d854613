// A terminal is one door's console at a time. Many doors started from one
// shell (a listener run in a terminal, a background job) share its terminal:
// a door takes it only while its process group is the terminal's foreground
// group and it holds an exclusive lock on the terminal's real device, taken
// without waiting on the door's own open of that device (never /dev/tty,
// whose inode every terminal shares). The lock ends with the door. The open
// is non-blocking, a description of the door's own, so that no read or
// write of the terminal ever waits and the shell's descriptors keep their
// flags.
#pragma once

struct terminal_claim {
    int fd = -1;                   // the door's own open of the device, locked; -1 when not taken
    const char* refusal = nullptr; // why not, for the sysop's log
};

// Claims the terminal open on fd (a tty), or the controlling terminal when
// fd is -1.
terminal_claim claim_terminal(int fd);

// The door's process group is the terminal's foreground group, or the
// terminal is not the door's controlling terminal (no shell shares its jobs
// there). Async-signal-safe.
bool terminal_in_foreground(int fd);
