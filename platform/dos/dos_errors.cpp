// Host errno to DOS error code.
#include "platform/dos/dos_errors.h"

#include <cerrno>

namespace {

// Keeps the code and suggested action of the last failed request for a later extended error call,
// and turns host errno values into DOS codes. begin_dos_request has to run before a request and
// end_dos_request after it: the mark fail_request_for_good sets in between is read only at the
// end.
bool give_up_marked = false;          // the request being served failed for good
uint16_t extended_code = 0;           // the last failed request's code
uint8_t extended_action = dos_action_retry;  // and the action suggested for it
constexpr uint8_t class_unknown = 13;
constexpr uint8_t locus_unknown = 1;

}  // namespace

void fail_request_for_good(registers& r, uint16_t code) {
    fail_request(r, code);
    give_up_marked = true;
}

void begin_dos_request() { give_up_marked = false; }

void end_dos_request(const registers& r) {
    // A request that ends with carry clear leaves the earlier failure's code and action to be
    // asked for.
    if (!carry_set(r)) return;
    extended_code = r.ax;
    extended_action = give_up_marked ? dos_action_abort : dos_action_retry;
}

void dos_extended_error(registers& r) {
    r.ax = extended_code;
    r.bx = make_word(class_unknown, extended_action);
    // CL goes back as it came; only CH is replaced.
    r.cx = make_word(locus_unknown, low_byte(r.cx));
}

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
    // An errno not listed above, 0 included, becomes a general failure.
    default:
        return dos_general_failure;
    }
}
