// Reads and writes on host descriptors that survive signals, short
// transfers and descriptors someone else made non-blocking.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes all count bytes, waiting while the descriptor is full. False when
// the descriptor refuses (a closed pipe, a hung-up terminal).
bool write_all(int fd, const void* data, size_t count);

// One read: the bytes read, 0 at the end, -1 with errno set otherwise
// (EAGAIN when nothing is there now). An interrupted read is retried.
ssize_t read_some(int fd, void* data, size_t count);

// True when fd has bytes to read within timeout_ms.
bool wait_readable(int fd, int timeout_ms);
