// The keyboard BIOS's buffer and its read and status functions.
#include "platform/bios/bios_keyboard.h"

#include "platform/host/host_events.h"
#include "platform/machine/interrupts.h"
#include "platform/bios/multitasker_model.h"

namespace {

struct keystroke {
    uint8_t character;
    uint8_t scan_code;
};
keystroke buffer[key_buffer_size] = {};  // a ring, oldest at first
int first = 0;                           // slot of the oldest keystroke
int count = 0;                           // keystrokes held

constexpr uint8_t read_key = 0x00;
constexpr uint8_t key_status = 0x01;
constexpr uint8_t extended_read_key = 0x10;
constexpr uint8_t extended_key_status = 0x11;

// Meaningful only while count is above 0; both callers make sure of that first.
uint16_t front() { return make_word(buffer[first].scan_code, buffer[first].character); }

void wait_and_read(registers& r) {
    // Looking comes before waiting, so a key that has already arrived is returned without a sleep;
    // after each wait the loop looks again, since something other than a key may have ended it.
    while (count == 0) {
        look_for_keys();
        if (count > 0) break;
        expect_key();
        host_wait(idle_wait_ms());
    }
    r.ax = front();
    first = (first + 1) % key_buffer_size;
    --count;
}

void report_status(registers& r) {
    look_for_keys();
    if (count == 0) {
        // AX stays as the caller set it; only the flag says that nothing waits.
        r.flags = uint16_t(r.flags | zero_flag);
        return;
    }
    r.flags = uint16_t(r.flags & ~zero_flag);
    r.ax = front();
}

void keyboard_service(registers& r) {
    switch (high_byte(r.ax)) {
    case read_key:
    case extended_read_key: wait_and_read(r); break;
    case key_status:
    case extended_key_status: report_status(r); break;
    default: break;
    }
}

}  // namespace

void start_bios_keyboard() {
    // Resetting the two indexes is enough: old slots are not read while count is 0.
    first = 0;
    count = 0;
    install_service(0x16, keyboard_service);
}

bool push_key(uint8_t character, uint8_t scan_code) {
    if (count == key_buffer_size) return false;
    // The slot just past the newest keystroke: with first 13 and count 4 it is 17 % 15 = 2.
    buffer[(first + count) % key_buffer_size] = {character, scan_code};
    ++count;
    return true;
}

int keys_buffered() { return count; }

bool keystroke_may_wait() { return count > 0 || keys_come_when_looked_for(); }
