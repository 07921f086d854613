// The DOS error codes the model answers with, and how a host errno maps onto
// them. A failed request has the carry flag set and its code in AX.
#pragma once

#include <cstdint>

#include "platform/machine/registers.h"

constexpr uint16_t dos_invalid_function = 1;
constexpr uint16_t dos_file_not_found = 2;
constexpr uint16_t dos_path_not_found = 3;
constexpr uint16_t dos_too_many_open_files = 4;
constexpr uint16_t dos_access_denied = 5;
constexpr uint16_t dos_invalid_handle = 6;
constexpr uint16_t dos_blocks_destroyed = 7;
constexpr uint16_t dos_insufficient_memory = 8;
constexpr uint16_t dos_invalid_block = 9;
constexpr uint16_t dos_invalid_access_code = 12;
constexpr uint16_t dos_drive_not_ready = 21;
constexpr uint16_t dos_seek_error = 25;
constexpr uint16_t dos_write_fault = 29;
constexpr uint16_t dos_read_fault = 30;
constexpr uint16_t dos_general_failure = 31;
constexpr uint16_t dos_sharing_violation = 32;

// The nearest DOS code for a host errno (general failure when none is near).
// ENOENT gives file not found; a caller that knows a directory is missing
// says so itself.
uint16_t dos_error_from_errno(int host_errno);
// The DOS code for a name the host could not resolve (resolve_dos_name):
// path not found where a directory on the way is missing, else the nearest
// code for the errno (file not found for the last component missing).
uint16_t dos_error_for_name(int host_errno, bool directory_missing);

// The request failed with code: carry set, AX = code.
inline void fail_request(registers& r, uint16_t code) {
    r.ax = code;
    set_carry(r, true);
}

// The extended error (function 59h) of the last failed request: its code,
// and the action DOS suggests, BL: retry (1), or abort (4) for a failure
// that no retry can mend.
constexpr uint8_t dos_action_retry = 1;
constexpr uint8_t dos_action_abort = 4;
// Fails the request as fail_request does and marks the failure as one to
// give up on, for the reason given (the sysop's log shows it).
void fail_request_for_good(registers& r, uint16_t code, const char* reason);
// Fails the request with code for the host's errno, which is the reason the
// sysop's log shows. A refusal that no retry can change (permission denied,
// a directory, no such device, a name too long, a loop of links, not a
// directory on the way) is one to give up on; one that may pass (busy, too
// many open files, temporarily unavailable) is not.
void fail_request_host(registers& r, uint16_t code, int host_errno);
// As fail_request_host with the nearest DOS code for the errno.
inline void fail_request_errno(registers& r, int host_errno) {
    fail_request_host(r, dos_error_from_errno(host_errno), host_errno);
}
bool refusal_is_permanent(int host_errno);
// The DOS service's bookkeeping: a request begins, and it has ended (its
// failure, if any, becomes the extended error).
void begin_dos_request();
void end_dos_request(const registers& r);
// Function 59h: AX = the code, BH = class, BL = action, CH = locus.
void dos_extended_error(registers& r);
// The host's reason for the last failed request, in lower case ("permission
// denied"; the DOS code's meaning where the host gave none).
const char* dos_failure_reason();
// The request succeeded: carry clear.
inline void succeed_request(registers& r) { set_carry(r, false); }
