// Reads and waits on the console's host descriptors that survive signals
// (the writes are the terminal's and the transcript's own, which never wait
// without end).
#pragma once

#include <sys/types.h>

#include <cstddef>

// One read: the bytes read, 0 at the end, -1 with errno set otherwise
// (EAGAIN when nothing is there now). An interrupted read is retried.
ssize_t read_some(int fd, void* data, size_t count);

// True when fd has bytes to read within timeout_ms.
bool wait_readable(int fd, int timeout_ms);
