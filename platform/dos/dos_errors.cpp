// Host errno to DOS error code, the extended error of the last failure, and
// that failure's reason for the sysop's log.
#include "platform/dos/dos_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/host/sysop_log.h"

namespace {

// The state comes in two sets. This mark and the request_ values describe the request now running;
// end_dos_request copies them to the extended_ values only when it ended with carry set, so a
// later success leaves the last failure readable.
bool give_up_marked = false;          // the request being served failed for good
uint16_t extended_code = 0;           // the last failed request's code
uint8_t extended_action = dos_action_retry;  // and the action suggested for it
int request_errno = 0;                // the host's errno of the request being served, 0 for none
const char* request_reason = nullptr; // or its reason in words
int extended_errno = 0;               // the last failed request's errno
const char* extended_reason = nullptr;  // and its reason in words
constexpr uint8_t class_unknown = 13;
constexpr uint8_t locus_unknown = 1;
constexpr size_t reason_max = 80;
// A single static buffer: dos_failure_reason returns a pointer into it, so its next call may
// overwrite the text.
char reason_text[reason_max];         // the reason in lower case

const char* code_meaning(uint16_t code) {
    switch (code) {
    case dos_file_not_found: return "no such file";
    case dos_path_not_found: return "no such directory";
    case dos_too_many_open_files: return "too many open files";
    case dos_access_denied: return "access denied";
    case dos_invalid_handle: return "invalid handle";
    case dos_read_fault: return "read fault";
    case dos_write_fault: return "write fault";
    case dos_sharing_violation: return "sharing violation";
    default: return "DOS error";
    }
}

}  // namespace

// ENOENT is not in the list, so a missing file still suggests a retry.
bool refusal_is_permanent(int host_errno) {
    switch (host_errno) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENODEV:
    case ENXIO:
    case ENAMETOOLONG:
    case ELOOP:
    case ENOTDIR:
    case EROFS:
        return true;
    default:
        return false;
    }
}

// Only the pointer is kept, so the text must outlive the request; a string constant does.
void fail_request_for_good(registers& r, uint16_t code, const char* reason) {
    fail_request(r, code);
    give_up_marked = true;
    request_reason = reason;
}

// The code and the errno travel apart because they may say different things: dos_open passes
// dos_access_denied with EISDIR.
void fail_request_host(registers& r, uint16_t code, int host_errno) {
    fail_request(r, code);
    give_up_marked = refusal_is_permanent(host_errno);
    request_errno = host_errno;
}

// Has to run before the request is served: a plain fail_request sets none of these, and would
// inherit the mark and reason of an earlier request.
void begin_dos_request() {
    give_up_marked = false;
    request_errno = 0;
    request_reason = nullptr;
}

// Takes the outcome from carry and AX, so it must run before either is changed again.
void end_dos_request(const registers& r) {
    if (!carry_set(r)) return;
    extended_code = r.ax;
    extended_action = give_up_marked ? dos_action_abort : dos_action_retry;
    extended_errno = request_errno;
    extended_reason = request_reason;
}

// Class and locus are reported as unknown for every failure, and CL is kept. A failure marked as
// permanent gives BX = 0D04h, another 0D01h.
void dos_extended_error(registers& r) {
    r.ax = extended_code;
    r.bx = make_word(class_unknown, extended_action);
    r.cx = make_word(locus_unknown, low_byte(r.cx));
}

// The most specific wording wins: the reason in words, then the errno's description, then the
// meaning of the DOS code.
const char* dos_failure_reason() {
    if (extended_reason) return extended_reason;
    if (extended_errno == 0) return code_meaning(extended_code);
    // glibc's description is a constant text: nothing is allocated.
    const char* described = strerrordesc_np(extended_errno);
    if (!described) return code_meaning(extended_code);
    size_t n = 0;
    // Stops at 79 characters to leave room for the zero byte.
    for (; described[n] != 0 && n + 1 < reason_max; ++n) reason_text[n] = described[n];
    reason_text[n] = 0;
    // "Permission denied" becomes "permission denied", but a text that starts with two capitals,
    // as an abbreviation does, stays as it is.
    if (n > 0 && reason_text[0] >= 'A' && reason_text[0] <= 'Z' && !(n > 1 && reason_text[1] >= 'A' && reason_text[1] <= 'Z'))
        reason_text[0] = char(reason_text[0] - 'A' + 'a');
    return reason_text;
}

void log_dos_refusal(std::string_view file, std::string_view operation) {
    char line[256];
    size_t length = 0;
    auto add = [&](std::string_view part) {
        // length never exceeds the size of line, so the subtraction cannot wrap; what does not fit
        // is cut off.
        size_t n = std::min(part.size(), sizeof line - length);
        std::memcpy(line + length, part.data(), n);
        length += n;
    };
    add(file);
    add(": ");
    add(operation);
    add(": ");
    add(dos_failure_reason());
    write_sysop_log(log_weight::error, std::string_view(line, length));
}

// Codes without a near match, EAGAIN for one, end as general failure.
uint16_t dos_error_from_errno(int host_errno) {
    switch (host_errno) {
    case ENOENT:
        return dos_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return dos_path_not_found;
    case EMFILE:
    case ENFILE:
        return dos_too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return dos_access_denied;
    case EBADF:
        return dos_invalid_handle;
    case ENOMEM:
        return dos_insufficient_memory;
    case ENXIO:
    case ENODEV:
        return dos_drive_not_ready;
    case ESPIPE:
    case EINVAL:
        return dos_seek_error;
    case EIO:
        return dos_read_fault;
    case EBUSY:
    case ETXTBSY:
        return dos_sharing_violation;
    default:
        return dos_general_failure;
    }
}

// The flag matters for ENOENT alone: 3 with a directory missing, 2 without. ENOTDIR gives 3 either
// way.
uint16_t dos_error_for_name(int host_errno, bool directory_missing) {
    return host_errno == ENOENT && directory_missing ? dos_path_not_found : dos_error_from_errno(host_errno);
}
