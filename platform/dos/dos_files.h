// The DOS model's file handles: open (read only), read, move the file
// pointer and close, over host descriptors. Handles are small numbers from 5
// upward; 0 to 4 are DOS's standard devices.
#pragma once

#include <cstdint>

#include "platform/machine/registers.h"

constexpr uint16_t first_file_handle = 5;
constexpr int file_handle_count = 15;  // FILES=20 less the five standard devices

// Function 3Dh: AL = access mode, DS:DX = the zero-terminated name. AX = the
// handle. Writing is refused with access denied; a directory is access
// denied. The open never waits: a FIFO, a socket or a device other than a
// tty is access denied too, marked as a failure no retry mends (function
// 59h suggests giving up).
void dos_open(registers& r);
// Function 3Fh: BX = handle, CX = count, DS:DX = buffer. AX = bytes read.
void dos_read(registers& r);
// Function 42h: AL = method (0 start, 1 current, 2 end), BX = handle, CX:DX =
// signed offset. DX:AX = the new position, which wraps at 32 bits as on DOS.
void dos_seek(registers& r);
// Function 3Eh: BX = handle.
void dos_close(registers& r);

// Whether the handle names a file this model opened.
bool dos_file_handle_open(uint16_t handle);

// Closes every handle still open.
void reset_dos_files();
