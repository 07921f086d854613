// File handles over host descriptors, with a read-ahead so that the listing's
// one-byte and header reads, and the member stream's run of 512-byte reads
// through a long member, cost few system calls.
//
// The read-ahead holds bytes read from the file, as DOS's own buffers do. A
// read it holds whole is served from it, also after a seek; otherwise it is
// refilled at the current position: 512 bytes, or twice as many as the last
// refill when the reading goes on forward (a listing, a long member), up to
// 32 KiB. A seek from the end looks at the file as it is now, and a file that
// shrank gives short reads at its new end once the bytes read ahead are used.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_transfer.h"
#include "platform/dos/seek_methods.h"
#include "platform/host/host_names.h"

namespace {

constexpr int first_read_ahead = 512;         // a refill after a seek
constexpr int read_ahead_bytes = 32 * 1024;   // the most a stream of reads reads ahead
constexpr uint8_t access_mode_bits = 0x07;
constexpr uint8_t access_read_only = 0;
constexpr uint8_t access_read_write = 2;  // 1 write only, 2 read and write; above, invalid

struct file_slot {
    bool in_use = false;
    int fd = -1;
    uint32_t position = 0;     // DOS's file pointer, 32 bits
    uint32_t ahead_start = 0;  // file position of ahead[0]
    int ahead_count = 0;       // valid bytes in ahead; 0 when dropped
    int ahead_size = 0;        // what the last refill asked for
    uint8_t ahead[read_ahead_bytes];
};

file_slot files[file_handle_count];  // handle 5 + i is files[i]
uint8_t transfer[0x10000];           // a read longer than the read-ahead, on its way to model memory

file_slot* file_for(uint16_t handle) {
    if (handle < first_file_handle || handle >= first_file_handle + file_handle_count) return nullptr;
    file_slot& f = files[handle - first_file_handle];
    return f.in_use ? &f : nullptr;
}

// Reads from the file at the offset until count bytes or the end of the file.
// Returns the bytes read, or -1 with errno set.
long read_at(int fd, uint32_t offset, uint8_t* to, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = pread(fd, to + got, count - got, off_t(offset) + off_t(got));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return long(got);
}

// The bytes of a read of count at the position: where the read-ahead holds
// them, refilled when it does not hold them whole, or read into `transfer`
// for a read longer than the read-ahead. `got` is how many, or -1 with errno
// set.
const uint8_t* read_through_ahead(file_slot& f, size_t count, long& got) {
    got = 0;
    if (count == 0) return transfer;
    if (count > size_t(read_ahead_bytes)) {
        f.ahead_count = 0;
        got = read_at(f.fd, f.position, transfer, count);
        return transfer;
    }
    bool inside = f.ahead_count > 0 && f.position >= f.ahead_start &&
                  uint64_t(f.position) + count <= uint64_t(f.ahead_start) + uint64_t(f.ahead_count);
    if (!inside) {
        bool streaming = f.ahead_count > 0 && f.position > f.ahead_start;
        int size = streaming ? std::min(2 * f.ahead_size, read_ahead_bytes) : first_read_ahead;
        size = std::max(size, int(count));
        long filled = read_at(f.fd, f.position, f.ahead, size_t(size));
        if (filled < 0) {
            f.ahead_count = 0;
            got = -1;
            return transfer;
        }
        f.ahead_start = f.position;
        f.ahead_count = int(filled);
        f.ahead_size = size;
    }
    size_t skip = f.position - f.ahead_start;
    size_t available = size_t(f.ahead_count) - skip;
    got = long(count < available ? count : available);
    return f.ahead + skip;
}

int open_read_only(const std::string& path) {
    for (;;) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

constexpr const char* not_a_file = "not a regular file";  // the sysop's log's reason for such a refusal

// What an archive may be: a regular file, a directory (access denied, as on
// DOS, after the open) or a tty (whose reads fail). A FIFO, a socket or any
// other device is no file: it would block an open or a read, or the open
// itself would act on the device, so it is refused before it is opened.
bool may_be_opened(const struct stat& info) {
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode);
}

bool may_be_read(int fd, const struct stat& info) {
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || (S_ISCHR(info.st_mode) && isatty(fd));
}

file_slot* free_slot(uint16_t& handle) {
    for (int i = 0; i < file_handle_count; ++i) {
        if (!files[i].in_use) {
            handle = uint16_t(first_file_handle + i);
            return &files[i];
        }
    }
    return nullptr;
}

}  // namespace

void dos_open(registers& r) {
    uint8_t access = low_byte(r.ax) & access_mode_bits;
    if (access > access_read_write) return fail_request(r, dos_invalid_access_code);
    if (access != access_read_only) return fail_request(r, dos_access_denied);

    uint16_t handle = 0;
    file_slot* slot = free_slot(handle);
    if (!slot) return fail_request(r, dos_too_many_open_files);

    std::string path;
    name_resolution named = resolve_dos_name(model_zero_text({r.ds, r.dx}, dos_name_max), path);
    if (named.error != 0)
        return fail_request_host(r, dos_error_for_name(named.error, named.directory_missing), named.error);
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && !may_be_opened(st))
        return fail_request_for_good(r, dos_access_denied, not_a_file);
    int fd = open_read_only(path);
    if (fd < 0) return fail_request_errno(r, errno);
    if (fstat(fd, &st) != 0 || !may_be_read(fd, st)) {
        close(fd);
        return fail_request_for_good(r, dos_access_denied, not_a_file);
    }
    // Access denied, as on DOS; no retry makes a directory a file.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return fail_request_host(r, dos_access_denied, EISDIR);
    }

    slot->in_use = true;
    slot->fd = fd;
    slot->position = 0;
    slot->ahead_count = 0;
    r.ax = handle;
    succeed_request(r);
}

void dos_read(registers& r) {
    file_slot* f = file_for(r.bx);
    if (!f) return fail_request(r, dos_invalid_handle);
    long got = 0;
    const uint8_t* bytes = read_through_ahead(*f, r.cx, got);
    if (got < 0) return fail_request_host(r, errno == EIO ? dos_read_fault : dos_error_from_errno(errno), errno);
    copy_to_model({r.ds, r.dx}, bytes, size_t(got));
    f->position += uint32_t(got);
    r.ax = uint16_t(got);
    succeed_request(r);
}

void dos_seek(registers& r) {
    file_slot* f = file_for(r.bx);
    if (!f) return fail_request(r, dos_invalid_handle);
    uint32_t offset = (uint32_t(r.cx) << 16) | r.dx;
    uint32_t base = 0;
    switch (low_byte(r.ax)) {
    case seek_from_start:
        break;
    case seek_from_current:
        base = f->position;
        break;
    case seek_from_end: {
        struct stat st{};
        if (fstat(f->fd, &st) != 0) return fail_request_errno(r, errno);
        base = uint32_t(st.st_size);
        break;
    }
    default:
        return fail_request(r, dos_invalid_function);
    }
    // DOS keeps the pointer in 32 bits: a position before the start wraps
    // round to a huge one, where reads give nothing.
    f->position = base + offset;
    r.dx = uint16_t(f->position >> 16);
    r.ax = uint16_t(f->position & 0xFFFF);
    succeed_request(r);
}

void dos_close(registers& r) {
    file_slot* f = file_for(r.bx);
    if (!f) return fail_request(r, dos_invalid_handle);
    // The descriptor is gone after close even when it reports an error.
    close(f->fd);
    f->in_use = false;
    f->fd = -1;
    succeed_request(r);
}

bool dos_file_handle_open(uint16_t handle) { return file_for(handle) != nullptr; }

void reset_dos_files() {
    for (file_slot& f : files) {
        if (f.in_use) close(f.fd);
        f.in_use = false;
        f.fd = -1;
        f.ahead_count = 0;
    }
}
