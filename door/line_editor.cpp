// read_line and its Ctrl-B diagnostic line.
#include "door/line_editor.h"

#include <climits>

#include "console/local_keyboard.h"
#include "console/local_screen.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/multitasker.h"
#include "door/serial_port.h"
#include "platform/host_services.h"
#include "platform/machine/interrupts.h"
#include "system/text_helpers.h"

namespace {

const char* stack_top = nullptr;  // an address near the top of the main stack

constexpr uint8_t first_printable = 32;
constexpr uint8_t last_printable = 126;
constexpr uint8_t wrap_after_column = 78;  // echo at column 79 or 80 starts a new line first

// The first type-ahead character, removed from the buffer. A flush between
// taking and removing leaves the buffer empty; the character still counts.
uint8_t take_type_ahead() {
    uint8_t c = type_ahead.at(1);
    disable_interrupts();
    if (type_ahead.length > 0) {
        for (int i = 1; i < type_ahead.length; ++i) type_ahead.set(i, type_ahead.at(i + 1));
        --type_ahead.length;
    }
    enable_interrupts();
    return c;
}

// One waiting pass after another until a character arrives or the run is
// aborted. Later sources replace what earlier ones gave in the same pass.
// Time is given away only after a pass that took nothing from any source (a
// NUL from the caller, or the 0 that leads an extended key, counts as no
// character but is not waited on, so that the next byte comes at once), and
// not once the pass has found the visit at its end.
uint8_t wait_for_character() {
    uint8_t c = 0;
    while (c == 0 && !aborted) {
        bool took = false;
        check_time_limit();
        if (!type_ahead.empty()) {
            c = take_type_ahead();
            took = true;
        }
        if (key_pressed()) {
            c = read_key();
            took = true;
        }
        if (!local_only()) {
            check_carrier();
            if (serial_char_waiting()) {
                c = serial_read();
                took = true;
            }
        }
        if (!took && !aborted) {
            expect_key();
            give_up_time();
        }
    }
    return c;
}

uint32_t free_stack_bytes(const char* here) {
    uint64_t size = host_stack_limit_bytes();
    uint64_t used = (stack_top && stack_top > here) ? uint64_t(stack_top - here) : 0;
    return used >= size ? 0 : uint32_t((size - used) > UINT32_MAX ? UINT32_MAX : size - used);
}

}  // namespace

void note_stack_top(const void* top) { stack_top = static_cast<const char*>(top); }

text80 diagnostic_text() {
    char here = 0;
    uint32_t stack = free_stack_bytes(&here);
    size_t heap = host_heap_free_bytes();
    size_t free_heap = heap > size_t(INT32_MAX) ? size_t(INT32_MAX) : heap;
    text80 text(word_text(uint16_t(stack > 0xFFFF ? 0xFFFF : stack)));
    text.append("/");
    text.append(long_text(int32_t(free_heap)));
    return text;
}

void read_line_into(uint8_t* chars, int16_t& length, int16_t max) {
    restart_line_count();
    length = 0;
    uint8_t c = 0;
    do {
        c = wait_for_character();
        if (aborted) {
            chars[0] = abort_marker;
            length = 1;
            return;
        }
        if (c >= first_printable && c <= last_printable) {
            if (max == 0) {
                chars[0] = c;
                length = 1;
                display_char(c);
                c = carriage_return;
            } else if (length < max) {
                if (where_x() > wrap_after_column) newline();
                chars[length++] = c;
                display_char(c);
            }
        } else if (c == backspace || c == delete_char) {
            if (length > 0) {
                --length;
                display("\b \b");
            }
        } else if (c == ctrl_b) {
            display_line(diagnostic_text());
        } else if (c == ctrl_c) {
            abort_visit();
        }
    } while (c != carriage_return && !aborted);
}
