// The host line: one caller's descriptors (or one), the bytes on their way
// in and out, the carrier and Clear To Send, and the settings restored at
// every way out.
#include "platform/host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/caller_charset.h"
#include "platform/door32_file.h"
#include "platform/host_events.h"
#include "platform/host_exit.h"
#include "platform/host_identity.h"
#include "platform/host_signals.h"
#include "platform/io_ports.h"
#include "platform/line_device.h"
#include "platform/line_stream.h"
#include "platform/line_telnet.h"

namespace {

constexpr int input_capacity = 1024;   // decoded bytes waiting for the UART
constexpr int read_chunk = 512;        // raw bytes read at once
constexpr int output_capacity = 2048;  // encoded bytes and telnet answers waiting for the host
constexpr long service_interval_us = 1000;
constexpr int clock_read_interval = 16;  // interrupt points between looks at the clock
constexpr long queue_time_ms = 50;       // what a tty's own output queue may hold, in time at its speed
constexpr int longest_queue_wait_ms = 20;

bool wired = false;              // a line is wired to the UART
line_stream input;               // where the caller's bytes come from
line_stream output;              // where the bytes for the caller go (often the same descriptor)
bool opened_here = false;        // input is a device path opened by the line: closed at reset
bool telnet = false;             // the telnet codec runs on both directions
bool marked_input = false;       // a tty: error marks in the input
bool modem_lines = false;        // the tty reports DCD and CTS
tty_modem_lines modem;           // DCD and CTS as last read from the tty
bool found_dtr = true;           // DTR as found (a line in use has it up)
bool found_rts = true;           // RTS as found
bool outputs_set = false;        // DTR and RTS have been driven at least once
bool driven_dtr = false;         // DTR as last driven
bool driven_rts = false;         // RTS as last driven
bool input_ended = false;        // the caller's input ended or failed: no carrier from now on
bool output_broken = false;      // the caller's output failed: what is sent is dropped
bool write_blocked = false;      // the host took nothing at the last try
long last_service_us = 0;        // when the host was last served
int points_since_clock = 0;      // interrupt points since the clock was last read
uint32_t status_generation = 0;  // raised whenever DCD or CTS may have changed
int queue_bound = 0;             // a tty's output queue is kept to this many bytes; 0 for no bound
int queue_wait_ms = 0;           // a wait's length while that queue stands at its bound
bool queue_full = false;         // the queue stood at its bound at the last write
int queue_override = -1;         // tests: what the queue reads as, or -1

uint8_t input_bytes[input_capacity];   // a ring of decoded bytes from the caller
uint8_t input_errors[input_capacity];  // the LSR error bits of each
int input_first = 0;                   // the oldest byte's slot
int input_count = 0;                   // bytes held
uint8_t output_bytes[output_capacity]; // encoded bytes for the caller, oldest first
int output_count = 0;                  // bytes held

bool overridden = false;               // tests set DCD and CTS
bool override_carrier = false;         // DCD as the test sets it
bool override_clear_to_send = false;   // CTS as the test sets it
uint8_t pending_errors = 0;            // tests: errors for the next byte received
int stdio_in = STDIN_FILENO;           // what "stdio" takes as input
int stdio_out = STDOUT_FILENO;         // and as output

constexpr int named_max = 2;
host_identity named[named_max];        // what the setting names as the caller's line, wired or not
int named_count = 0;

long now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void break_output() {
    output_broken = true;
    ++status_generation;
    output_count = 0;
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
}

void read_input() {
    while (!input_ended && input_capacity - input_count >= read_chunk) {
        uint8_t raw[read_chunk];
        ssize_t n = stream_read(input, raw, sizeof raw);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            input_ended = true;  // end of input, a reset or a hung-up tty
            ++status_generation;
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

// The bytes a write may hand the host now: for a tty, what keeps its own
// output queue within its bound (so that XOFF and Ctrl-K act soon on a slow
// modem); everything waiting for other lines, and where the tty does not
// tell its queue.
int writable_now() {
    if (queue_bound == 0) return output_count;
    int queued = queue_override >= 0 ? queue_override : tty_output_queued(output.fd);
    if (queued < 0) return output_count;
    return std::clamp(queue_bound - queued, 0, output_count);
}

// Writes what waits, as far as the host takes it and, when bounded, as far
// as a tty's queue bound allows.
void write_output(bool bounded = true) {
    write_blocked = false;
    queue_full = false;
    while (!output_broken && output_count > 0) {
        int room = bounded ? writable_now() : output_count;
        if (room == 0) {
            queue_full = write_blocked = true;
            return;
        }
        ssize_t n = stream_write(output, output_bytes, size_t(room));
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            write_blocked = true;
            return;
        }
        if (n <= 0) {
            break_output();  // a broken pipe, a reset, a hung-up tty
            return;
        }
        output_count -= int(n);
        for (int i = 0; i < output_count; ++i) output_bytes[i] = output_bytes[i + n];
        if (queue_override >= 0) queue_override += int(n);  // the test's queue drains only when told
    }
}

void refresh_modem_lines() {
    tty_modem_lines was = modem;
    if (!modem_lines || !read_tty_modem_lines(modem)) return;
    if (modem.carrier != was.carrier || modem.clear_to_send != was.clear_to_send) ++status_generation;
}

// A tty whose queue stands at its bound is looked at again after a short
// wait: its POLLOUT comes at once and says nothing about the queue.
short output_interest() {
    if (!wired || output_broken || output_count == 0) return 0;
    if (!queue_full) return POLLOUT;
    cap_wait(queue_wait_ms);
    return 0;
}

short input_interest() {
    short events = 0;
    if (wired && !input_ended && input_capacity - input_count >= read_chunk) events |= POLLIN;
    if (input.fd == output.fd) events = short(events | output_interest());
    return events;
}

void line_ready(short) { service_host_line(); }

// A FIFO's worth of output waits for the host, and the host may take it.
bool output_due() { return output_count >= line_ahead_limit && !write_blocked && !output_broken; }

// About a millisecond has passed since the last whole exchange. While the
// door works, interrupt points come far more often than that, so the clock
// (a cost of its own) is read on every sixteenth only, and on every one while
// a tty's queue holds the output back.
bool clock_due() {
    if (!queue_full && ++points_since_clock < clock_read_interval) return false;
    points_since_clock = 0;
    return now_us() - last_service_us >= service_interval_us;
}

void flush_line_output() {
    if (wired) write_output();
}

void crash_restore_line() { give_back_tty(); }

// A tty's queue may hold queue_time_ms of output at its speed, never less
// than the FIFO; the wait while it is full lasts about a quarter of that.
void bound_tty_queue(int fd) {
    long per_second = tty_characters_per_second(fd);
    if (per_second <= 0) return;
    queue_bound = int(std::max<long>(line_ahead_limit, per_second * queue_time_ms / 1000));
    queue_wait_ms = int(std::clamp<long>(queue_bound * 1000L / (4 * per_second), 1, longest_queue_wait_ms));
}

// Takes the caller's descriptors (false when either is not open): sockets as
// they are, a tty made raw with its modem lines read where it has them.
bool take_descriptors(int in, int out, bool own) {
    if (fcntl(in, F_GETFL) < 0 || fcntl(out, F_GETFL) < 0) return false;
    input = stream_of(in, own);
    output = stream_of(out, own);
    if (!input.socket && take_tty(in)) {
        marked_input = true;
        modem_lines = read_tty_modem_lines(modem);
        if (modem_lines) {
            found_dtr = modem.dtr;
            found_rts = modem.rts;
        }
    }
    if (!output.socket) bound_tty_queue(out);
    wired = true;
    return true;
}

void name_line(const host_identity& id) {
    if (id.known && named_count < named_max) named[named_count++] = id;
}

bool open_descriptor(std::string_view number, bool with_telnet) {
    if (number.empty() || number.size() > 9) return false;
    int fd = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        fd = fd * 10 + (c - '0');
    }
    name_line(identity_of_descriptor(fd));
    telnet = with_telnet;
    return take_descriptors(fd, fd, false);
}

bool open_device(std::string_view path) {
    std::string name(path);
    name_line(identity_of_path(name));
    int fd;
    do fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    if (!isatty(fd)) {
        close(fd);
        return false;
    }
    opened_here = true;
    return take_descriptors(fd, fd, true);
}

bool open_stdio() {
    name_line(identity_of_descriptor(stdio_in));
    name_line(identity_of_descriptor(stdio_out));
    return take_descriptors(stdio_in, stdio_out, false);
}

// door32:PATH: the tty or socket the drop file names, or none.
bool open_drop_file(const std::string& path) {
    door32_line line = take_door32_line(path);
    if (line.kept_off >= 0) name_line(identity_of_descriptor(line.kept_off));
    if (line.handle < 0) return false;
    telnet = line.telnet;
    return take_descriptors(line.handle, line.handle, false);
}

bool wire(std::string_view setting) {
    if (setting.empty()) return false;
    if (setting == "stdio") return open_stdio();
    if (setting.substr(0, 3) == "fd:") return open_descriptor(setting.substr(3), false);
    if (setting.substr(0, 7) == "telnet:") return open_descriptor(setting.substr(7), true);
    if (setting.substr(0, 7) == "door32:") return open_drop_file(std::string(setting.substr(7)));
    return open_device(setting);
}

void register_wait_sources() {
    add_wait_source(input.fd, input_interest, line_ready);
    if (output.fd != input.fd) add_wait_source(output.fd, output_interest, line_ready);
}

void forget_line() {
    if (input.fd >= 0) remove_wait_source(input.fd);
    if (output.fd >= 0) remove_wait_source(output.fd);
    if (opened_here) close(input.fd);
    wired = false;
    input = output = line_stream{};
    opened_here = false;
    telnet = marked_input = modem_lines = false;
    modem = tty_modem_lines{};
    found_dtr = found_rts = true;
    outputs_set = driven_dtr = driven_rts = false;
    input_ended = output_broken = write_blocked = false;
    last_service_us = 0;
    points_since_clock = 0;
    ++status_generation;
    queue_bound = queue_wait_ms = 0;
    queue_full = false;
    queue_override = -1;
    input_first = input_count = output_count = 0;
    overridden = override_carrier = override_clear_to_send = false;
    pending_errors = 0;
    named_count = 0;
    reset_line_device();
    reset_telnet();
}

}  // namespace

void start_host_line() {
    const char* setting = std::getenv("VOSKO_LINE");
    start_host_line_from(setting ? setting : "");
}

void start_host_line_from(std::string_view setting) {
    reset_host_line();
    if (wire(setting)) {
        if (telnet) queue_replies();  // the opening offers
        register_wait_sources();
        add_flush_hook(flush_line_output);
        at_program_end(restore_host_line);
        add_crash_restore(crash_restore_line);
        last_service_us = now_us();
    }
    start_serial_hardware();
}

bool line_wired() { return wired; }

bool is_caller_line(const host_identity& id) {
    for (int i = 0; i < named_count; ++i)
        if (same_identity(named[i], id)) return true;
    return false;
}

bool poll_host_line() {
    if (!wired) return false;
    if (clock_due()) service_host_line();
    else if (output_due()) write_output();
    return true;
}

bool line_input_waiting() { return input_count > 0; }

void service_host_line() {
    if (!wired) return;
    last_service_us = now_us();
    read_input();
    write_output();
    refresh_modem_lines();
}

bool line_receive(uint8_t& byte, uint8_t& errors) {
    if (input_count == 0) return false;
    byte = input_bytes[input_first];
    errors = input_errors[input_first];
    input_first = (input_first + 1) % input_capacity;
    --input_count;
    return true;
}

bool line_can_send() { return output_broken || output_count < line_ahead_limit; }

void line_send(uint8_t byte) {
    uint8_t sent[caller_char_max];
    int count = caller_bytes(byte, sent);
    if (output_broken || output_count + 2 * count > output_capacity) return;
    for (int i = 0; i < count; ++i) {
        if (telnet) output_count += telnet_encode(sent[i], output_bytes + output_count);
        else output_bytes[output_count++] = sent[i];
    }
}

uint32_t line_status_generation() { return status_generation; }

bool line_carrier() {
    if (overridden) return override_carrier;
    return !input_ended && !output_broken && (!modem_lines || modem.carrier);
}

bool line_clear_to_send() {
    if (overridden) return override_clear_to_send;
    return !modem_lines || modem.clear_to_send;
}

void line_set_modem_outputs(bool dtr, bool rts) {
    if (!modem_lines || (outputs_set && dtr == driven_dtr && rts == driven_rts)) return;
    set_tty_outputs(dtr, rts);
    outputs_set = true;
    driven_dtr = dtr;
    driven_rts = rts;
}

bool line_found_dtr() { return wired && found_dtr; }
bool line_found_rts() { return wired && found_rts; }

void restore_host_line() {
    if (!wired) return;
    write_output(false);  // the last of it, whatever the queue holds
    give_back_tty();
}

void override_line_status(bool carrier, bool clear_to_send) {
    overridden = true;
    ++status_generation;
    override_carrier = carrier;
    override_clear_to_send = clear_to_send;
}

void mark_next_received(uint8_t errors) { pending_errors = errors; }

void override_output_queue(int bytes) { queue_override = bytes; }

void set_stdio_descriptors(int in, int out) {
    stdio_in = in;
    stdio_out = out;
}

void reset_host_line() {
    restore_host_line();
    forget_line();
}
