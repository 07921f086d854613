// Processes as /proc shows them, for tests of services that start doors the
// test did not fork itself: which process holds a TCP connection, a
// process's children, and whether one still runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The process that holds the server side of the loopback TCP connection
// from the caller's local port to the server's port; -1 when none does.
pid_t holder_of_connection(int caller_port, int server_port);

// The processes whose parent is pid, with the given command name (empty:
// any).
std::vector<pid_t> children_of(pid_t pid, const std::string& name = "");

// The process exists and has not ended (a zombie has ended).
bool process_running(pid_t pid);

// The local port of a connected socket.
int local_port_of(int fd);
