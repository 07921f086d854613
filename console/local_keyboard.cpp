// key_pressed and read_key over the keyboard BIOS, with the second code of
// an extended key held back for the next read.
#include "console/local_keyboard.h"

#include "platform/bios/bios_keyboard.h"
#include "platform/machine/interrupts.h"

namespace {

uint8_t pending_scan_code = 0;  // scan code of an extended key whose 0 was delivered; 0: none

constexpr uint8_t keyboard_interrupt = 0x16;
constexpr uint16_t read_request = 0x0000;
constexpr uint16_t status_request = 0x0100;

}  // namespace

bool key_pressed() {
    // Between lines of output the buffer is most often empty with no key on
    // its way: the status call would find none, and its interrupt point
    // (which delivers the serial port's interrupts, never a key) is all it
    // would do.
    if (pending_scan_code == 0 && !keystroke_may_wait()) {
        interrupt_point();
        return false;
    }
    registers r;
    r.ax = status_request;
    r.flags = zero_flag;  // no keyboard BIOS answering means no key
    software_interrupt(keyboard_interrupt, r);
    return (r.flags & zero_flag) == 0 || pending_scan_code != 0;
}

uint8_t read_key() {
    if (pending_scan_code != 0) {
        uint8_t scan = pending_scan_code;
        pending_scan_code = 0;
        return scan;
    }
    registers r;
    r.ax = read_request;
    software_interrupt(keyboard_interrupt, r);
    uint8_t character = low_byte(r.ax);
    if (character == 0) pending_scan_code = high_byte(r.ax);
    return character;
}

void reset_local_keyboard() { pending_scan_code = 0; }
