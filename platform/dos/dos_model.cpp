// The interrupt 21h service: each function the program calls, routed to the
// part of the model that owns it. Unknown functions, the status call E4h
// among them, answer as a plain DOS does: AL = 0.
#include "platform/dos/dos_model.h"

#include <cerrno>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_transfer.h"
#include "platform/host/host_console.h"
#include "platform/host/host_names.h"
#include "platform/machine/interrupts.h"

namespace {

stdout_device device = nullptr;  // a test's stand-in for the standard output device

constexpr uint8_t dos_major_version = 5;
constexpr uint8_t dos_minor_version = 0;
constexpr uint16_t standard_output_handle = 1;

enum dos_function : uint8_t {
    set_transfer_area = 0x1A,
    set_vector = 0x25,
    get_version = 0x30,
    get_vector = 0x35,
    open_handle = 0x3D,
    close_handle = 0x3E,
    read_handle = 0x3F,
    write_handle = 0x40,
    move_file_pointer = 0x42,
    allocate_memory = 0x48,
    free_memory = 0x49,
    find_first = 0x4E,
    extended_error = 0x59,
};

void version(registers& r) {
    r.ax = make_word(dos_minor_version, dos_major_version);
    r.bx = 0;
    r.cx = 0;
}

void vector_get(registers& r) {
    far_pointer handler = read_vector(low_byte(r.ax));
    r.es = handler.segment;
    r.bx = handler.offset;
}

void vector_set(registers& r) { write_vector(low_byte(r.ax), {r.ds, r.dx}); }

// Only the standard output device is written: the program never writes a
// file. The device's failure is the request's: a closed standard output is
// an invalid handle, a full disk or a broken pipe a write fault.
void write(registers& r) {
    if (r.bx != standard_output_handle)
        return fail_request(r, dos_file_handle_open(r.bx) ? dos_access_denied : dos_invalid_handle);
    std::vector<uint8_t> bytes(r.cx);
    copy_from_model(bytes.data(), {r.ds, r.dx}, bytes.size());
    int host_errno = 0;
    if (!bytes.empty()) host_errno = (device ? device : host_stdout_device)(bytes.data(), int(bytes.size()));
    if (host_errno != 0) return fail_request(r, host_errno == EBADF ? dos_invalid_handle : dos_write_fault);
    r.ax = r.cx;
    succeed_request(r);
}

void dispatch(registers& r) {
    switch (high_byte(r.ax)) {
    case set_transfer_area: return dos_set_transfer_area(r);
    case set_vector: return vector_set(r);
    case get_version: return version(r);
    case get_vector: return vector_get(r);
    case open_handle: return dos_open(r);
    case close_handle: return dos_close(r);
    case read_handle: return dos_read(r);
    case write_handle: return write(r);
    case move_file_pointer: return dos_seek(r);
    case allocate_memory: return dos_allocate(r);
    case free_memory: return dos_free(r);
    case find_first: return dos_find_first(r);
    case extended_error: return dos_extended_error(r);
    default: set_low_byte(r.ax, 0);
    }
}

void dos_service(registers& r) {
    bool asks_extended_error = high_byte(r.ax) == extended_error;
    if (!asks_extended_error) begin_dos_request();
    dispatch(r);
    if (!asks_extended_error) end_dos_request(r);
}

}  // namespace

void set_stdout_device(stdout_device d) { device = d; }

void start_dos_model() {
    device = nullptr;
    reset_dos_files();
    reset_dos_find();
    reset_host_names();
    reset_dos_memory();
    install_service(0x21, dos_service);
}
