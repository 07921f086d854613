// The program's only way to files: open with a sharing mode and retries, read
// and seek by handle, close, and tell whether a name exists. A failing open
// (other than a missing file), read or seek shows one DOS error line on the
// standard text output and pauses about three seconds.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/memory.h"

// Opens the name (cut to 64, trailing blanks and control characters dropped)
// for reading, with RETRY_COUNT attempts (default 5). Returns the handle or -1.
// A failure that DOS says no retry can mend (a name that is no file) is
// reported once, with no pause; once the visit is aborted no further attempt
// is made.
int16_t open_file(std::string_view name, uint8_t access_mode);

// Reads up to count bytes into the model memory at buffer. Returns the bytes
// read (0 at the end of the file) or -1 after a reported failure.
int16_t read_file(int16_t handle, far_pointer buffer, uint16_t count);

// Moves the file position: method 0 from the start, 1 from the current
// position, 2 from the end. A failure is reported, not returned.
void seek_file(int16_t handle, int32_t offset, uint8_t method);

// Closes the handle; the outcome is not looked at.
void close_file(int16_t handle);

// True when a directory entry of any kind matches the name (cut to 64 and
// trimmed; wild cards allowed). Never reports.
bool file_exists(std::string_view name);

// Milliseconds from the clock's tick count (ticks x 55), and the pause that
// ends after n milliseconds, when the count passes midnight, or when the
// visit ends (check_visit_ended).
int32_t tick_ms();
void pause_ms(int32_t n);

// Forgets the last request, the current file name and the last error.
void reset_file_access();
