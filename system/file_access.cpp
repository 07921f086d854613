// Files through DOS: every request prepared in one register block, issued
// with dos_intr and judged by the carry flag; failures reported on the
// standard text output, then a pause so that a file held elsewhere may free.
// The pause gives its time away and ends with the visit (a hang-up, a
// termination signal, the carrier gone): the door's checks run in it.
#include "system/file_access.h"

#include <string>

#include "system/text_output.h"
#include "platform/host_services.h"
#include "platform/machine/interrupts.h"
#include "system/counted_string.h"
#include "system/dos_services.h"
#include "system/text_helpers.h"
#include "system/visit_watch.h"

namespace {

registers dos_regs;                // the request being prepared, issued and judged
int16_t current_name_length = 0;   // of current_file_name, whose characters live in model memory
uint16_t last_dos_error = 0;       // the code of the failure last reported

constexpr int file_name_max = 64;
constexpr const char* current_name_owner = "current_file_name";  // 64 characters and a zero byte
constexpr const char* search_record_owner = "file_exists_search";
constexpr uint16_t search_record_bytes = 43;

constexpr const char* operation_names[10] = {"OPEN", "CREAT", "CLOSE", "TIMES", "READ",
                                             "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};
// The same operations as the sysop's log names them.
constexpr const char* log_operation_names[10] = {"open",  "creat", "close", "times", "read",
                                                 "write", "rseek", "lseek", "lock",  "unlock"};
constexpr int operation_open = 0;
constexpr int operation_read = 4;
constexpr int operation_seek = 7;

constexpr uint16_t request_open = 0x3D00;
constexpr uint16_t request_close = 0x3E00;
constexpr uint16_t request_read = 0x3F00;
constexpr uint16_t request_seek = 0x4200;
constexpr uint16_t request_version = 0x3000;
constexpr uint16_t request_set_transfer_area = 0x1A00;
constexpr uint16_t request_find_first = 0x4E00;
constexpr uint16_t request_extended_error = 0x5900;
constexpr uint8_t action_abort = 4;             // function 59h's suggested actions, in BL
constexpr uint8_t action_immediate_abort = 5;
constexpr uint16_t deny_none = 0x40;             // sharing mode, from DOS 3 on
constexpr uint8_t first_sharing_version = 3;
constexpr uint16_t every_entry_kind = 0x3F;      // read-only, hidden, system, label, directory, archive

constexpr uint16_t error_file_not_found = 2;
constexpr uint16_t error_path_not_found = 3;
constexpr uint16_t error_access_denied = 5;
constexpr int32_t error_pause_ms = 3000;
constexpr int16_t default_attempts = 5;

constexpr uint8_t clock_interrupt = 0x1A;
constexpr uint16_t clock_read_ticks = 0x0000;  // function 00h: CX:DX = ticks since midnight
constexpr uint32_t ms_per_tick = 55;
constexpr int32_t pause_step_ms = 55;  // one tick: the clock shows nothing finer

far_pointer current_name_area() { return program_data(current_name_owner, file_name_max + 1); }

std::string_view current_file_name() {
    return std::string_view(reinterpret_cast<const char*>(far_ptr(current_name_area())), size_t(current_name_length));
}

// Trims the caller's copy and makes it the name of the next request.
void set_file_name(text64& name) {
    while (!name.empty() && name.at(name.length) <= ' ') --name.length;
    far_pointer area = current_name_area();
    uint8_t* chars = far_ptr(area);
    for (int i = 0; i < name.length; ++i) chars[i] = name.chars[i];
    chars[name.length] = 0;
    current_name_length = name.length;
    dos_regs.ds = area.segment;
    dos_regs.dx = area.offset;
}

uint8_t dos_major_version() {
    registers r;
    r.ax = request_version;
    dos_intr(r);
    return low_byte(r.ax);
}

int32_t digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A whole signed number as the value of a setting: blanks, a sign, decimal
// digits or '$' and hexadecimal digits, to the end. Anything else, or a
// value that 32 bits cannot hold, reads as 0.
int32_t whole_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int32_t base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return 0;
    // Decimal reaches 2147483647 (2147483648 with a minus); hexadecimal all 32 bits.
    uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int32_t digit = digit_value(text[i]);
        if (digit < 0 || digit >= base) return 0;
        value = value * uint64_t(base) + uint64_t(digit);
        if (value > limit) return 0;
    }
    uint32_t bits = uint32_t(value);
    return int32_t(negative ? 0u - bits : bits);
}

int16_t attempt_count() {
    int16_t count = int16_t(uint16_t(uint32_t(whole_number(environment_value("RETRY_COUNT"))) & 0xFFFF));
    return count == 0 ? default_attempts : count;
}

std::string error_text(uint16_t code) {
    switch (code) {
    case error_file_not_found: return "FILE NOT FOUND";
    case error_path_not_found: return "DIR NOT FOUND";
    case error_access_denied: return "ACCESS DENIED";
    default: return std::string(word_text(code).view());
    }
}

// Shows the report of a failed request, and writes it to the sysop's log
// with the host's reason; then the pause, unless DOS says that trying again
// is of no use.
void report_dos_error(int operation, bool pause = true) {
    last_dos_error = dos_regs.ax;
    if (!carry_set(dos_regs)) return;
    std::string line = " DOS error [" + error_text(last_dos_error) + "] on file [" +
                       std::string(current_file_name()) + "] during [" + operation_names[operation] + "]";
    write_text_line(line);
    log_dos_refusal(current_file_name(), log_operation_names[operation]);
    dos_regs.ax = 0xFFFF;
    if (pause) pause_ms(error_pause_ms);
}

// DOS's extended error (function 59h) suggests giving up rather than trying
// again: the name is no file (a FIFO, a socket, a device) and never will be.
bool retry_is_useless() {
    registers r;
    r.ax = request_extended_error;
    r.bx = 0;
    dos_intr(r);
    uint8_t action = low_byte(r.bx);
    return action == action_abort || action == action_immediate_abort;
}

void dos_call(int operation) {
    dos_intr(dos_regs);
    report_dos_error(operation);
}

}  // namespace

int16_t open_file(std::string_view name, uint8_t access_mode) {
    text64 local = name;
    int16_t attempts = attempt_count();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // A visit that has ended (a hang-up, a signal, the carrier gone
        // during the pause) makes no further attempt.
        if (attempt > 1 && visit_aborted()) return -1;
        dos_regs.ax = uint16_t(request_open + access_mode);
        if (dos_major_version() >= first_sharing_version) dos_regs.ax = uint16_t(dos_regs.ax + deny_none);
        set_file_name(local);
        if (local.empty()) return -1;
        dos_intr(dos_regs);
        if (!carry_set(dos_regs)) return int16_t(dos_regs.ax);
        if (dos_regs.ax == error_file_not_found) return -1;
        uint16_t code = dos_regs.ax;
        if (retry_is_useless()) {
            dos_regs.ax = code;
            report_dos_error(operation_open, false);
            return -1;
        }
        dos_regs.ax = code;
        report_dos_error(operation_open);
        if (last_dos_error == error_path_not_found) return -1;
    }
    return -1;
}

int16_t read_file(int16_t handle, far_pointer buffer, uint16_t count) {
    dos_regs.ax = request_read;
    dos_regs.bx = uint16_t(handle);
    dos_regs.cx = count;
    dos_regs.ds = buffer.segment;
    dos_regs.dx = buffer.offset;
    dos_call(operation_read);
    return int16_t(dos_regs.ax);
}

void seek_file(int16_t handle, int32_t offset, uint8_t method) {
    dos_regs.ax = uint16_t(request_seek + method);
    dos_regs.bx = uint16_t(handle);
    dos_regs.cx = uint16_t(uint32_t(offset) >> 16);
    dos_regs.dx = uint16_t(uint32_t(offset) & 0xFFFF);
    dos_call(operation_seek);
}

void close_file(int16_t handle) {
    dos_regs.ax = request_close;
    dos_regs.bx = uint16_t(handle);
    dos_intr(dos_regs);
}

bool file_exists(std::string_view name) {
    text64 local = name;
    set_file_name(local);
    if (local.empty()) return false;
    registers transfer_area;
    far_pointer record = program_data(search_record_owner, search_record_bytes);
    transfer_area.ax = request_set_transfer_area;
    transfer_area.ds = record.segment;
    transfer_area.dx = record.offset;
    dos_intr(transfer_area);
    dos_regs.ax = request_find_first;
    dos_regs.cx = every_entry_kind;
    dos_intr(dos_regs);
    return !carry_set(dos_regs);
}

int32_t tick_ms() {
    registers r;
    r.ax = clock_read_ticks;
    software_interrupt(clock_interrupt, r);
    uint32_t ticks = (uint32_t(r.cx) << 16) | r.dx;
    return int32_t(ticks * ms_per_tick);
}

void pause_ms(int32_t n) {
    int32_t start = tick_ms();
    int32_t end = int32_t(uint32_t(start) + uint32_t(n));
    for (;;) {
        int32_t now = tick_ms();
        if (now > end || now < start) return;
        // A hang-up, a signal or the carrier gone ends the visit: the pause
        // ends with it.
        if (check_visit_ended()) return;
        // Sleep rather than spin: at most one tick, and no longer than the
        // time left, so the pause ends at the same tick a busy loop would.
        int64_t left = int64_t(end) - int64_t(now) + 1;
        host_pause(int(left < pause_step_ms ? left : pause_step_ms));
    }
}

void reset_file_access() {
    dos_regs = registers();
    current_name_length = 0;
    last_dos_error = 0;
}
