// The host line's exchange of bytes: the caller's bytes on their way in and
// out, the carrier and Clear To Send, and the settings restored at every
// way out. Within the kernel queue's bound (line_queue_bound.h) the line
// takes the UART's bytes and hands the host all of them in one call per
// refill.
#include "platform/host/line_exchange.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/caller_charset.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_signals.h"
#include "platform/host/line_device.h"
#include "platform/host/line_queue_bound.h"
#include "platform/host/line_telnet.h"

bool line_is_wired = false;
uint32_t line_status_changes = 0;
line_output_buffer line_output;

namespace {

constexpr int input_capacity = 1024;   // decoded bytes waiting for the UART
constexpr int read_chunk = 512;        // raw bytes read at once
constexpr int refill_bytes = line_socket_bound;  // the most one refill hands the host
constexpr int own_buffer_refill = 4096;  // what a line bound by its own buffer holds beyond it
constexpr int output_capacity = line_output_capacity;
static_assert(output_capacity >= refill_bytes + 64, "a refill and the telnet answers beside it");
// The most one byte from the UART becomes on the line: a glyph's UTF-8 for
// the caller's character set, each byte of it doubled by telnet at most.
constexpr int encoded_max = 2 * caller_char_max;
constexpr int64_t service_interval_ns = 1000000;  // the whole exchange, about once a millisecond
constexpr int clock_read_interval = 256;  // interrupt points between looks at the clock
constexpr int end_wait_step_ms = 100;     // the end's wait for room, between looks at the clock

line_stream input;               // where the caller's bytes come from
line_stream output;              // where the bytes for the caller go (often the same descriptor)
bool telnet = false;             // the telnet codec runs on both directions
bool marked_input = false;       // a tty: error marks in the input, modem lines where it has them
bool port_open = false;          // the UART's OUT2 is up: a port is open to take the caller's bytes
bool input_ended = false;        // the caller's input ended or failed: no carrier from now on
bool output_broken = false;      // the caller's output failed: what is sent is dropped
int64_t last_service_ns = 0;     // when the host was last served
uint32_t& status_generation = line_status_changes;  // raised whenever DCD or CTS may have changed

int allowance = refill_bytes;    // the bytes the line may hold before it hands them over
bool output_blocked = false;     // the host took no more: no write until it has room
int64_t last_taken_ms = 0;       // when the host last took a byte, or output began to wait

uint8_t input_bytes[input_capacity];   // a ring of decoded bytes from the caller
uint8_t input_errors[input_capacity];  // the errors of each (line_errors.h)
int input_first = 0;                   // the oldest byte's slot
int input_count = 0;                   // bytes held
uint8_t* const output_bytes = line_output.bytes;  // encoded bytes for the caller, oldest first
int& output_count = line_output.count;             // bytes held

bool overridden = false;               // tests set DCD and CTS
bool override_carrier = false;         // DCD as the test sets it
bool override_clear_to_send = false;   // CTS as the test sets it
uint8_t pending_errors = 0;            // tests: errors for the next byte received

// The counts at which the UART may store a plain byte itself: one more
// byte there still leaves the refill not due.
void update_plain_span() {
    bool plain = line_is_wired && !output_blocked && !output_broken && !telnet && input_count == 0;
    line_output.plain_span = plain ? std::max(allowance - 2 * encoded_max, 0) : 0;
}

// The far side has gone. With a port open the UART's carrier tells the
// door; with none, nothing would, and the visit would wait for the time
// limit: the hang-up is raised as a hang-up signal would raise it.
void far_side_gone() {
    if (!port_open) raise_hangup();
}

void break_output() {
    far_side_gone();
    output_broken = true;
    ++status_generation;
    output_count = 0;
    update_plain_span();
}

void queue_replies() {
    if (telnet) output_count += telnet_take_replies(output_bytes + output_count, output_capacity - output_count);
}

void push_input(uint8_t byte, uint8_t errors) {
    int at = (input_first + input_count) % input_capacity;
    input_bytes[at] = byte;
    input_errors[at] = errors | pending_errors;
    pending_errors = 0;
    ++input_count;
    line_output.plain_span = 0;  // the UART has a byte to take in
}

// With no port open the caller's bytes are no one's: what no program takes
// is dropped as the UART's overrun would drop it, so that the line is still
// read and its hang-up seen.
void drop_unserved_input() {
    if (!port_open && input_capacity - input_count < read_chunk) input_first = input_count = 0;
}

void read_input() {
    for (drop_unserved_input(); !input_ended && input_capacity - input_count >= read_chunk; drop_unserved_input()) {
        uint8_t raw[read_chunk];
        ssize_t n = stream_read(input, raw, sizeof raw);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            input_ended = true;  // end of input, a reset or a hung-up tty
            ++status_generation;
            far_side_gone();
            return;
        }
        if (n < 0) return;
        uint8_t bytes[read_chunk];
        uint8_t errors[read_chunk] = {};
        int count = int(n);
        if (telnet) count = telnet_decode(raw, count, bytes);
        else if (marked_input) count = decode_marked_input(raw, count, bytes, errors);
        else for (int i = 0; i < count; ++i) bytes[i] = raw[i];
        for (int i = 0; i < count; ++i) push_input(bytes[i], errors[i]);
        queue_replies();
    }
}

// The bytes the kernel may take now: for a bounded line what keeps its queue
// within the bound, otherwise a whole refill.
int kernel_room() { return queue_bounded() ? queue_room(refill_bytes) : own_buffer_refill; }

void drop_written(int n) {
    output_count -= n;
    std::memmove(output_bytes, output_bytes + n, size_t(output_count));
}

// Hands the host what waits, as far as the room allows, in one call. A
// bounded line then holds what is left of its room; a line bound by its own
// buffer holds a refill, and once the host takes less than all it tries
// again only when poll says there is room (so that the UART's bytes go on
// moving, at the pace the host takes them). With `bounded` false (the end
// of the program) the kernel's own limits are the only ones. The output is
// blocked when the host takes no more: a socket, pipe or pseudo-terminal
// then waits for poll to say it has room, a tty for its queue to move.
void write_output(bool bounded = true) {
    if (output_broken) return;
    int room = bounded ? kernel_room() : output_capacity;
    int size = std::min(room, output_count);
    bool took_all = true;
    if (size > 0) {
        ssize_t n = stream_write(output, output_bytes, size_t(size));
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            output_blocked = true;
            return;
        }
        if (n <= 0) {
            break_output();  // a broken pipe, a reset, a hung-up tty
            return;
        }
        drop_written(int(n));
        last_taken_ms = host_monotonic_ms();
        took_all = n == size;
        room -= int(n);
    }
    bool own_buffer = !queue_bounded();
    allowance = own_buffer ? own_buffer_refill : room;
    output_blocked = own_buffer ? !took_all : output_count + encoded_max > allowance;
    update_plain_span();
    wake_line_at_next_point();  // the UART may send again, or the output waits
}

void refresh_modem_lines() {
    if (tty_modem_status_changed()) ++status_generation;
}

// Output waiting for room: poll says when a socket, pipe or pseudo-terminal
// has it; a tty's POLLOUT says nothing of its queue, so the wait is short
// and its queue looked at again.
short output_interest() {
    if (!line_is_wired || output_broken || (output_count == 0 && !output_blocked)) return 0;
    int look_ms = queue_look_interval_ms();
    if (look_ms > 0 && output_blocked) {
        cap_wait(look_ms);
        return 0;
    }
    return POLLOUT;
}

short input_interest() {
    short events = 0;
    if (line_is_wired && !input_ended && (input_capacity - input_count >= read_chunk || !port_open)) events |= POLLIN;
    if (input.fd == output.fd) events = short(events | output_interest());
    return events;
}

void line_ready(short) { service_host_line(); }

// A refill is ready: the bytes the room allows wait, and the host has not
// refused more.
bool output_due() { return output_count + encoded_max > allowance && !output_blocked && !output_broken; }

// A byte that the caller's character set or telnet changes on its way.
[[gnu::noinline]] void put_encoded(uint8_t byte) {
    uint8_t sent[caller_char_max];
    int count = caller_bytes(byte, sent);
    for (int i = 0; i < count; ++i) {
        if (telnet) output_count += telnet_encode(sent[i], output_bytes + output_count);
        else output_bytes[output_count++] = sent[i];
    }
}

// One byte from the UART into the output, as the caller's character set and
// telnet have it sent.
[[gnu::always_inline]] inline void put_output(uint8_t byte) {
    if (output_broken || output_count + encoded_max > output_capacity) return;
    if (output_count == 0) last_taken_ms = host_monotonic_ms();  // output begins to wait
    if (!telnet && caller_byte_unchanged(byte)) output_bytes[output_count++] = byte;
    else put_encoded(byte);
}

// About a millisecond has passed since the last whole exchange. While the
// door works, interrupt points come far more often than that, so the clock
// (a cost of its own) is read on every clock_read_interval-th only (output
// that streams is handed over, and the input read, at every refill anyway),
// and on every one while the output is blocked. The interrupt points'
// countdown counts them.
bool clock_due() {
    if (!line_wake_points_run_out() && !output_blocked) return false;
    wake_line_after_points(clock_read_interval);
    return host_io.monotonic_ns() - last_service_ns >= service_interval_ns;
}

// Before every wait: what waits goes out, and the first interrupt point after
// the wait looks at the clock, so that the line (its modem lines too) is
// served again once a wait has passed.
void flush_line_output() {
    if (!line_is_wired) return;
    write_output();
    wake_line_after_points(0);
}

void crash_restore_line() {
    give_back_tty();
    restore_queue_options();
}

void give_back_settings() {
    give_back_tty();
    give_back_queue_options();
}

// The last of the output, at the end of the program: handed over as the
// kernel takes it (its own limits, not the line's bound), for as long as it
// goes on taking bytes: a line that has taken none for line_stall_ms is
// held, as the door's waits judge it. After a hang-up signal the door has
// given the output its time already, and a caller who has gone takes
// nothing: one try.
void drain_output() {
    while (!output_broken && output_count > 0) {
        write_output(false);
        if (output_count == 0 || hangup_requested() || input_ended) return;
        int64_t waited = host_monotonic_ms() - last_taken_ms;
        if (waited >= line_stall_ms) return;
        pollfd p{output.fd, POLLOUT, 0};
        host_io.poll(&p, 1, int(std::min<int64_t>(end_wait_step_ms, line_stall_ms - waited)), nullptr);
    }
}

void forget_line() {
    if (input.fd >= 0) remove_wait_source(input.fd);
    if (output.fd >= 0) remove_wait_source(output.fd);
    if (output.fd != input.fd) release_stream(output);
    release_stream(input);
    line_is_wired = false;
    line_wiring_changed();
    input = output = line_stream{};
    telnet = marked_input = false;
    input_ended = output_broken = port_open = false;
    last_service_ns = 0;
    wake_line_after_points(clock_read_interval);
    ++status_generation;
    reset_line_queue_bound();
    allowance = refill_bytes;
    output_blocked = false;
    last_taken_ms = 0;
    input_first = input_count = output_count = 0;
    line_output.plain_span = 0;
    overridden = override_carrier = override_clear_to_send = false;
    pending_errors = 0;
    reset_line_device();
    reset_telnet();
}

}  // namespace

void wire_line_exchange(const line_ends& ends) {
    input = ends.input;
    output = ends.output;
    telnet = ends.telnet;
    if (ends.tty) {
        marked_input = true;
        follow_tty_modem_lines();
    }
    bound_line_queue(output);
    line_is_wired = true;
    line_wiring_changed();
    write_output();  // the room there is at the start
    if (telnet) queue_replies();  // the opening offers
    add_wait_source(input.fd, input_interest, line_ready);
    if (output.fd != input.fd) add_wait_source(output.fd, output_interest, line_ready);
    add_flush_hook(flush_line_output);
    at_program_end(restore_host_line);
    add_crash_restore(crash_restore_line);
    set_line_stop_restores(give_back_tty, take_tty_again);  // a tty line, as the console's terminal
    last_service_ns = host_io.monotonic_ns();
}

line_poll poll_host_line() {
    if (!line_is_wired) return {false, false, status_generation};
    if (clock_due() || output_due()) service_host_line();
    return {true, input_count > 0, status_generation};
}

bool line_input_waiting() { return input_count > 0; }

void look_at_line() {
    if (line_is_wired && host_io.monotonic_ns() - last_service_ns >= service_interval_ns) service_host_line();
}

bool line_wants_point() { return line_is_wired && (output_blocked || output_due()); }

bool line_send_at_once(uint8_t byte) {
    if (!line_is_wired || output_blocked || (!output_broken && output_count + 2 * encoded_max > allowance)) return false;
    put_output(byte);
    return true;
}

void service_host_line() {
    if (!line_is_wired) return;
    last_service_ns = host_io.monotonic_ns();
    read_input();
    write_output();
    refresh_modem_lines();
    wake_line_at_next_point();  // bytes from the caller, or a change of DCD or CTS, for the UART
}

bool line_receive(uint8_t& byte, uint8_t& errors) {
    if (input_count == 0) return false;
    byte = input_bytes[input_first];
    errors = input_errors[input_first];
    input_first = (input_first + 1) % input_capacity;
    --input_count;
    if (input_count == 0) update_plain_span();
    return true;
}

bool line_can_send() { return output_broken || output_count + encoded_max <= allowance; }

void line_send(uint8_t byte) {
    put_output(byte);
    if (output_due()) wake_line_at_next_point();
}

int line_send_bytes(const uint8_t* bytes, int count) {
    int sent = 0;
    while (sent < count && line_can_send()) put_output(bytes[sent++]);
    if (output_due()) wake_line_at_next_point();
    return sent;
}

bool line_carrier() {
    if (overridden) return override_carrier;
    return !input_ended && !output_broken && tty_carrier();
}

bool line_clear_to_send() {
    if (overridden) return override_clear_to_send;
    return tty_clear_to_send();
}

void line_set_modem_outputs(bool dtr, bool rts) { drive_tty_outputs(dtr, rts); }

void line_set_port_open(bool open) {
    // What came while no port was open is not taken as keys once one is.
    if (open && !port_open) input_first = input_count = 0;
    port_open = open;
}

bool line_port_open() { return port_open; }

bool line_found_dtr() { return line_is_wired && tty_found_dtr(); }
bool line_found_rts() { return line_is_wired && tty_found_rts(); }

void restore_host_line() {
    if (!line_is_wired) return;
    drain_output();
    give_back_settings();
}

void override_line_status(bool carrier, bool clear_to_send) {
    wake_line_at_next_point();
    overridden = true;
    ++status_generation;
    override_carrier = carrier;
    override_clear_to_send = clear_to_send;
}

void mark_next_received(uint8_t errors) { pending_errors = errors; }

void reset_line_exchange() {
    if (line_is_wired) {
        write_output(false);
        give_back_settings();
    }
    forget_line();
}
