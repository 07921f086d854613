// Host errno to DOS error code.
#include "platform/dos_errors.h"

#include <cerrno>

// Maps a failed host call's errno to the nearest DOS code. Several values share one code, so the
// result can't be turned back into an errno, and whatever is not listed, 0 included, comes out as
// dos_general_failure.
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
    // lseek gives ESPIPE on a pipe or socket and EINVAL for an offset below zero.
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
