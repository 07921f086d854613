// The serial driver against the UART and 8259 models, on the scripted
// caller's line (no real socket, no real clock): the program's own calls of
// the driver and the far side's bytes, carrier, Clear To Send, errors and
// pace in any order (fuzz/serial_input.h). What the driver owes, checked
// after every operation and at every call the line makes:
//   - both rings hold 0 to 300 bytes;
//   - what the caller takes is what was written (and the time-limit message
//     of a wait that gives up held output), in order: all of it while
//     nothing may have been given up (a flush, the caller's Ctrl-K, a lost
//     carrier or a held line past the time limit, an open or a close), and
//     never more lost than the rings and the UART's FIFO hold per such event;
//   - what serial_read gives is what the caller sent, in order, never XOFF,
//     Ctrl-K or the abort marker (which only says the carrier is lost);
//   - the close (and an open that stays local) puts back LCR, the divisor,
//     IER, MCR (DTR and RTS may stay raised), the 8259's mask and every
//     vector as the open found them, with the FIFO off.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/multitasker.h"
#include "door/serial_port.h"
#include "fuzz/caller_script.h"
#include "fuzz/serial_input.h"
#include "platform/host/host_line.h"
#include "platform/host/line_exchange.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/io_ports.h"
#include "platform/machine/pic_8259.h"
#include "platform/machine/uart_8250.h"
#include "system/text_helpers.h"
#include "tests/support/scripted_caller.h"
#include "tests/support/scripted_clock.h"
#include "tests/support/serial_line.h"

namespace {

constexpr int16_t ring_size = 300;
constexpr size_t lost_per_event = 300 + 16;  // a ring and the UART's FIFO
constexpr uint16_t board_base = 0x3F8;       // the UART answers at every base on the bus
constexpr uint8_t fifo_bits = 0xC0;
constexpr uint8_t dtr_rts = mcr_dtr | mcr_rts;
constexpr size_t most_reads = 4096;
// Opens of ports 1 to 8 per run. An open on a base where no UART answers,
// with the board's UART asking for its interrupt, costs the model some
// 100,000 register reads in the routine's passes (bounded, but slow under
// the sanitizers): two such opens show all there is to see.
constexpr int most_opens = 2;

std::string_view input;       // the operations not yet run
bool port_open = false;       // an open left a port open
bool port_closed = false;     // close_port ended the port's use: only an open may follow
int opens = 0;                // opens of ports 1 to 8 so far
bool carrier = true;          // as the far side reports it
bool clear_to_send = true;
size_t events = 0;            // moments at which queued output may have been given up
size_t matched_took = 0;      // the caller's bytes matched so far
std::string sent;             // every byte the caller sent
size_t matched_sent = 0;      // how far the bytes read have been matched in `sent`
// What the caller may take: the written bytes, and once the time-limit
// message; no byte is in both, so that each byte the caller takes is
// matched in the one it came from, in order.
struct expected_stream {
    std::string bytes;
    size_t matched = 0;  // how far the caller's bytes have been matched in it
    size_t taken = 0;    // how many of them
};
expected_stream written;  // every byte handed to serial_write while a port was open
expected_stream time_message{"\r\nTime limit exceeded!\r\n"};

struct port_snapshot {
    uint8_t lcr, dll, dlm, ier, mcr, pic_mask;
    far_pointer vectors[pic_lines];
};
port_snapshot found{};        // the registers as the last open found them

void show_bytes(const char* name, std::string_view bytes) {
    std::fprintf(stderr, "%s:", name);
    for (char c : bytes) std::fprintf(stderr, " %02x", unsigned(uint8_t(c)));
    std::fprintf(stderr, "\n");
}

// An invariant broken: said on standard error (with VOSKO_FUZZ_TRANSCRIPT
// set, every byte of both ways too), then the crash libFuzzer records.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_serial: %s (written %zu, taken %zu, sent %zu, events %zu)\n", what, written.bytes.size(),
                 caller_took().size(), sent.size(), events);
    if (std::getenv("VOSKO_FUZZ_TRANSCRIPT")) {
        show_bytes("written", written.bytes);
        show_bytes("taken", caller_took());
        show_bytes("sent", sent);
    }
    __builtin_trap();
}

uint8_t next_byte() {
    if (input.empty()) return 0;
    uint8_t b = uint8_t(input[0]);
    input.remove_prefix(1);
    return b;
}

uint8_t uart(uint8_t reg) { return port_in(uint16_t(board_base + reg)); }
void set_uart(uint8_t reg, uint8_t value) { port_out(uint16_t(board_base + reg), value); }

// The registers read without side effects (the latch selected and put back).
port_snapshot snapshot() {
    port_snapshot s{};
    s.lcr = uart(uart_lcr);
    set_uart(uart_lcr, uint8_t(s.lcr | lcr_dlab));
    s.dll = uart(uart_data);
    s.dlm = uart(uart_ier);
    set_uart(uart_lcr, uint8_t(s.lcr & ~lcr_dlab));
    s.ier = uart(uart_ier);
    set_uart(uart_lcr, s.lcr);
    s.mcr = uart(uart_mcr);
    s.pic_mask = port_in(pic_data_port);
    for (int irq = 0; irq < pic_lines; ++irq) s.vectors[irq] = read_vector(uint8_t(pic_first_vector + irq));
    return s;
}

bool same_vector(far_pointer a, far_pointer b) { return a.segment == b.segment && a.offset == b.offset; }

void check_restored() {
    port_snapshot now = snapshot();
    bool same = now.lcr == found.lcr && now.dll == found.dll && now.dlm == found.dlm && now.ier == found.ier &&
                now.pic_mask == found.pic_mask && (now.mcr & ~dtr_rts) == (found.mcr & ~dtr_rts) &&
                (now.mcr & found.mcr & dtr_rts) == (found.mcr & dtr_rts) && (uart(uart_iir_fcr) & fifo_bits) == 0;
    for (int irq = 0; irq < pic_lines; ++irq) same = same && same_vector(now.vectors[irq], found.vectors[irq]);
    if (!same) fail("the port was not put back as found");
}

void check_rings() {
    if (transmit_queued() < 0 || transmit_queued() > ring_size) fail("the transmit ring's count is out of range");
    if (receive_queued() < 0 || receive_queued() > ring_size) fail("the receive ring's count is out of range");
}

// The caller's bytes are the written ones (and the time-limit message of a
// wait that gives up held output) in order: with no event all of them,
// otherwise with no more skipped than the events allow.
void check_caller_took() {
    const std::string& took = caller_took();
    for (; matched_took < took.size(); ++matched_took) {
        char c = took[matched_took];
        expected_stream& from = time_message.bytes.find(c) == std::string::npos ? written : time_message;
        while (from.matched < from.bytes.size() && from.bytes[from.matched] != c) ++from.matched;
        if (from.matched == from.bytes.size()) fail("the caller took a byte that was not written there");
        ++from.matched;
        ++from.taken;
        size_t skipped = written.matched - written.taken + time_message.matched - time_message.taken;
        if (skipped > events * lost_per_event) fail("more of the written bytes were lost than the events allow");
    }
}

// A byte serial_read gave: one the caller sent, in order, and never XOFF,
// Ctrl-K or the abort marker; the abort marker only as the sign of a lost
// carrier, and 0 either a NUL sent or nothing (a flush took the byte).
void check_read(uint8_t byte) {
    if (byte == abort_marker && !carrier_present()) return;
    if (byte == 0) return;
    if (byte == xoff || byte == ctrl_k || byte == abort_marker) {
        char what[64];
        std::snprintf(what, sizeof what, "%u (XOFF, Ctrl-K or the abort marker) was stored", unsigned(byte));
        fail(what);
    }
    while (matched_sent < sent.size() && uint8_t(sent[matched_sent]) != byte) ++matched_sent;
    if (matched_sent == sent.size()) fail("a byte read was not sent there by the caller");
    ++matched_sent;
}

void check_everything() {
    check_rings();
    check_caller_took();
}

// Output may be given up from here on: the carrier is gone, or the time has
// run out (a held line is then given up).
void note_possible_loss() {
    if (!carrier || caller_has_hung_up() || minutes_left_now() <= 0) ++events;
}

// A number outside 1 to 8 is ignored: the port stays as it is, closed or open.
void open(int16_t n, uint8_t settings) {
    if (n < 1 || n > 8) {
        open_port(n);
        return;
    }
    if (++opens > most_opens) return;
    const char* irq = serial_irq_settings[settings & 3];
    const char* base = serial_base_settings[settings >> 2 & 3];
    if (irq) setenv("COMIRQ", irq, 1);
    else unsetenv("COMIRQ");
    if (base) setenv("COMBASE", base, 1);
    else unsetenv("COMBASE");
    // A second open closes the first port and opens the next on the
    // registers put back: the close at the end puts back what the first found.
    if (!port_open) found = snapshot();
    ++events;
    open_port(n);
    port_open = port_number != 0;
    port_closed = false;
    if (!port_open) check_restored();
}

// The registers as a board leaves them, the divisor behind the latch.
void board(const std::string& bytes) {
    uint8_t lcr = uint8_t(bytes[0]), mcr = uint8_t(bytes[1]), ier = uint8_t(bytes[2]), dll = uint8_t(bytes[3]),
            dlm = uint8_t(bytes[4]), mask = uint8_t(bytes[5]);
    set_uart(uart_lcr, lcr_dlab);
    set_uart(uart_data, dll);
    set_uart(uart_ier, dlm);
    set_uart(uart_lcr, 0);
    set_uart(uart_ier, ier);
    set_uart(uart_mcr, mcr);
    set_uart(uart_lcr, lcr);
    port_out(pic_data_port, mask);
}

void close() {
    ++events;
    close_port();
    if (port_open) check_restored();
    port_open = false;
    port_closed = true;
}

// A written stream of the bytes that are not in the time-limit message,
// in a pattern that repeats only after some 60,000 bytes.
void write(int length) {
    static const std::string alphabet = [] {
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            if (time_message.bytes.find(char(b)) == std::string::npos) bytes += char(b);
        return bytes;
    }();
    std::string text;
    for (int i = 0; i < length; ++i) {
        size_t at = written.bytes.size() + text.size();
        text += alphabet[(at + at / (alphabet.size() - 1)) % alphabet.size()];
    }
    written.bytes += text;
    serial_write(text);
    note_possible_loss();
}

// As the line editor reads: when nothing has come, a wait and the next
// pass's carrier test; then every byte that waits.
void read_waiting() {
    if (!serial_char_waiting()) {
        give_up_time();
        carrier_present();
    }
    for (size_t n = 0; n < most_reads && serial_char_waiting(); ++n) check_read(serial_read());
}

void caller_sends(std::string_view bytes) {
    sent.append(bytes);
    if (bytes.find(char(ctrl_k)) != std::string_view::npos) ++events;
    caller_types(bytes);
}

void set_status(int p) {
    carrier = p & 1;
    clear_to_send = p & 2;
    override_line_status(carrier, clear_to_send);
    if (p & 4) caller_hangs_up();
    if (!carrier || (p & 4)) ++events;
}

void caller_pace(int p) {
    if (p <= 1) caller_reads(p == 1);
    else caller_takes_per_second(caller_speeds[p]);
}

// The bytes that follow an operation.
std::string arguments(serial_operation kind, int p) {
    size_t count = 0;
    if (kind == serial_open || kind == serial_write_op) count = 1;
    if (kind == serial_board) count = serial_board_bytes;
    if (kind == serial_type) count = size_t(p) + 1;
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += char(next_byte());
    return bytes;
}

// The program's calls wait for an open port, a board leaves its registers
// only before; after the close only an open.
bool allowed(serial_operation kind) {
    if (kind == serial_open || kind > serial_points) return true;
    if (port_closed) return false;
    if (kind == serial_board) return !port_open;
    return kind == serial_close || port_open;
}

void run(uint8_t op) {
    int p = op & serial_p_bits;
    auto kind = serial_operation(op >> serial_kind_shift);
    std::string args = arguments(kind, p);
    if (!allowed(kind)) return;
    switch (kind) {
    case serial_open: open(int16_t(p), uint8_t(args[0])); break;
    case serial_board: board(args); break;
    case serial_close: close(); break;
    case serial_write_op: write(uint8_t(args[0])); break;
    case serial_read_op: read_waiting(); break;
    case serial_kick: kick_port(); break;
    case serial_flush:
        disable_interrupts();
        flush_door();
        enable_interrupts();
        ++events;
        break;
    case serial_wait_low:
        wait_transmit_low();
        note_possible_loss();
        break;
    case serial_wait_empty:
        wait_transmit_empty();
        note_possible_loss();
        break;
    case serial_points:
        for (int i = 0; i <= p; ++i) enable_interrupts();
        break;
    case serial_type: caller_sends(args); break;
    case serial_key: caller_sends(std::string(1, char(serial_keys[p]))); break;
    case serial_status: set_status(p); break;
    case serial_error: mark_next_received(uint8_t(p << 1) & lsr_errors); break;
    case serial_caller_reads: caller_pace(p); break;
    case serial_clock:
        move_scripted_clock(caller_steps_ms[2 * p]);
        note_possible_loss();
        break;
    }
}

void start(uint8_t header) {
    port_open = port_closed = false;
    opens = 0;
    carrier = clear_to_send = true;
    sent.clear();
    events = matched_took = matched_sent = 0;
    written = {};
    time_message = {time_message.bytes};
    unsetenv("COMBASE");
    unsetenv("COMIRQ");
    start_scripted_caller(local_time_on_fixed_day_ms(12, 0, 0), check_rings);
    caller_takes_per_second(caller_speeds[header >> 4]);
    start_serial_model("fd:" + std::to_string(scripted_caller_fd));
    override_line_status(true, true);
    start_time_limit();
    time_limit = int16_t(header & 0x0F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input = std::string_view(reinterpret_cast<const char*>(data), size);
    start(next_byte());
    while (!input.empty()) {
        run(next_byte());
        check_everything();
    }
    // The program's end.
    if (port_open) close();
    check_everything();
    reset_host_line();
    stop_scripted_caller();
    return 0;
}
