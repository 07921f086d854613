// Starts the model pieces under the local console for a test.
#include "tests/support/console_fixture.h"

#include "platform/bios/bios_video.h"
#include "platform/host/host_console.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "tests/support/test_startup.h"

namespace {

int refusal = 0;         // error the device gives, 0 for none
bool takes_less = false;  // the device takes fewer bytes than asked

void stdout_service(registers& r) {
    if (high_byte(r.ax) != 0x40 || r.bx != 1) return;
    if (refusal != 0) {
        r.ax = uint16_t(refusal);
        set_carry(r, true);
        return;
    }
    host_stdout_device(far_ptr(r.ds, r.dx), takes_less ? 0 : r.cx);
    r.ax = takes_less ? 0 : r.cx;
    set_carry(r, false);
}

}  // namespace

void start_console_model() {
    start_pieces({piece::video, piece::keyboard, piece::multitasker});
    install_stdout_service();
}

void start_test_console(std::string_view keys) {
    start_pieces({piece::console, piece::multitasker}, {.keys = keys});
    install_stdout_service();
}

void install_stdout_service(int error_code, bool short_write) {
    refusal = error_code;
    takes_less = short_write;
    install_service(0x21, stdout_service);
}

std::string video_row(int row) {
    std::string text;
    for (int column = 1; column <= video_columns; ++column) text += char(video_char(row, column));
    return text;
}
