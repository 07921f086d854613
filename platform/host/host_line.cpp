// The host line: one caller's descriptors (or one), the bytes on their way
// in and out, the carrier and Clear To Send, and the settings restored at
// every way out.
//
// What the kernel holds for the caller is kept bounded, so that XOFF, Ctrl-K
// and a hang-up act on what still waits in the door's own transmit ring: a
// TCP socket to line_socket_bound bytes not yet sent (SIOCOUTQNSD, with
// TCP_NOTSENT_LOWAT so that poll says when there is room again); a Unix
// socket to the same bound of its send queue (SIOCOUTQ, with a send buffer
// that makes poll say so too); a serial tty to about 50 ms at its speed
// (TIOCOUTQ, looked at again after a short wait, since a tty's poll tells
// nothing of its queue). A pseudo-terminal, a pipe and other lines are bound
// by their own buffers. Within the bound the line takes the UART's bytes and
// hands the host all of them in one call per refill.
#include "platform/host/host_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/caller_charset.h"
#include "platform/host/door32_file.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_identity.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_start_notes.h"
#include "platform/machine/interrupts.h"
#include "platform/host/line_device.h"
#include "platform/host/line_stream.h"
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
constexpr long queue_time_ms = 50;        // what a tty's own output queue may hold, in time at its speed
constexpr int longest_queue_wait_ms = 10;  // the door's own bound, which no poll marks: looked at this often
// A Unix socket's poll says "writable" while its queue is at most a quarter
// of its send buffer: a buffer of four times this makes it say so while a
// refill of at least line_socket_bound less this fits.
constexpr int unix_wake_queue = 12 * 1024;
constexpr int tcp_wake_unsent = line_socket_bound / 2;  // TCP_NOTSENT_LOWAT: poll says "writable" below it
constexpr int end_wait_step_ms = 100;     // the end's wait for room, between looks at the clock

// How the kernel's queue for the caller is kept bounded.
enum class output_bound { none, tcp_unsent, unix_queue, tty_queue };

line_stream input;               // where the caller's bytes come from
line_stream output;              // where the bytes for the caller go (often the same descriptor)
bool telnet = false;             // the telnet codec runs on both directions
bool marked_input = false;       // a tty: error marks in the input
bool modem_lines = false;        // the tty reports DCD and CTS
tty_modem_lines modem;           // DCD and CTS as last read from the tty
bool found_dtr = true;           // DTR as found (a line in use has it up)
bool found_rts = true;           // RTS as found
bool outputs_set = false;        // DTR and RTS have been driven at least once
bool driven_dtr = false;         // DTR as last driven
bool driven_rts = false;         // RTS as last driven
bool port_open = false;          // the UART's OUT2 is up: a port is open to take the caller's bytes
bool input_ended = false;        // the caller's input ended or failed: no carrier from now on
bool output_broken = false;      // the caller's output failed: what is sent is dropped
int64_t last_service_ns = 0;     // when the host was last served
uint32_t& status_generation = line_status_changes;  // raised whenever DCD or CTS may have changed

output_bound bound = output_bound::none;  // how the kernel's queue is bounded
int queue_bound = 0;             // the bytes the kernel may hold for the caller (bounded lines)
int queue_wait_ms = 0;           // a tty's wait while its queue stands at its bound
int allowance = refill_bytes;    // the bytes the line may hold before it hands them over
bool output_blocked = false;     // the host took no more: no write until it has room
int64_t last_taken_ms = 0;       // when the host last took a byte, or output began to wait
int found_unsent_lowat = -1;     // TCP_NOTSENT_LOWAT as found, -1 when not changed
int found_no_delay = -1;         // TCP_NODELAY as found, -1 when not changed
int found_send_buffer = -1;      // a Unix socket's SO_SNDBUF as found, -1 when not changed

uint8_t input_bytes[input_capacity];   // a ring of decoded bytes from the caller
uint8_t input_errors[input_capacity];  // the LSR error bits of each
int input_first = 0;                   // the oldest byte's slot
int input_count = 0;                   // bytes held
uint8_t* const output_bytes = line_output.bytes;  // encoded bytes for the caller, oldest first
int& output_count = line_output.count;             // bytes held

bool overridden = false;               // tests set DCD and CTS
bool override_carrier = false;         // DCD as the test sets it
bool override_clear_to_send = false;   // CTS as the test sets it
uint8_t pending_errors = 0;            // tests: errors for the next byte received
int stdio_in = STDIN_FILENO;           // what "stdio" takes as input
int stdio_out = STDOUT_FILENO;         // and as output

constexpr int named_max = 2;
host_identity named[named_max];        // what the setting names as the caller's line, wired or not
int named_count = 0;
bool setting_taken = false;            // start_host_line_from has named the line, wired or not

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

int queue_request() {
    switch (bound) {
    case output_bound::tcp_unsent: return SIOCOUTQNSD;
    case output_bound::unix_queue: return SIOCOUTQ;
    default: return TIOCOUTQ;
    }
}

// Bytes the kernel holds for the caller now; -1 where it does not tell.
int kernel_queued() {
    int queued = 0;
    int r;
    do r = host_io.ioctl_value(output.fd, unsigned(queue_request()), &queued);
    while (r < 0 && errno == EINTR);
    return r == 0 ? queued : -1;
}

// The bytes the kernel may take now: for a bounded line what keeps its queue
// within the bound, otherwise a whole refill.
int kernel_room() {
    if (bound == output_bound::none) return own_buffer_refill;
    int queued = kernel_queued();
    return queued < 0 ? refill_bytes : std::clamp(queue_bound - queued, 0, refill_bytes);
}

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
    bool own_buffer = bound == output_bound::none;
    allowance = own_buffer ? own_buffer_refill : room;
    output_blocked = own_buffer ? !took_all : output_count + encoded_max > allowance;
    update_plain_span();
    claim_interrupt_point();  // the UART may send again, or the output waits
}

void refresh_modem_lines() {
    tty_modem_lines was = modem;
    if (!modem_lines || !read_tty_modem_lines(modem)) return;
    if (modem.carrier != was.carrier || modem.clear_to_send != was.clear_to_send) ++status_generation;
}

// Output waiting for room: poll says when a socket, pipe or pseudo-terminal
// has it; a tty's POLLOUT says nothing of its queue, so the wait is short
// and its queue looked at again.
short output_interest() {
    if (!line_is_wired || output_broken || (output_count == 0 && !output_blocked)) return 0;
    if (bound == output_bound::tty_queue && output_blocked) {
        cap_wait(queue_wait_ms);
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
    if (!hardware_points_run_out() && !output_blocked) return false;
    arm_hardware_points(clock_read_interval);
    return host_io.monotonic_ns() - last_service_ns >= service_interval_ns;
}

// Before every wait: what waits goes out, and the first interrupt point after
// the wait looks at the clock, so that the line (its modem lines too) is
// served again once a wait has passed.
void flush_line_output() {
    if (!line_is_wired) return;
    write_output();
    arm_hardware_points(0);
}

void restore_socket_options() {
    if (found_unsent_lowat >= 0)
        host_io.socket_option(output.fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &found_unsent_lowat, true);
    if (found_no_delay >= 0) host_io.socket_option(output.fd, IPPROTO_TCP, TCP_NODELAY, &found_no_delay, true);
    if (found_send_buffer >= 0) {
        int value = found_send_buffer / 2;  // the kernel doubles what it is given
        host_io.socket_option(output.fd, SOL_SOCKET, SO_SNDBUF, &value, true);
    }
}

void crash_restore_line() {
    give_back_tty();
    restore_socket_options();
}

// A tty's queue may hold queue_time_ms of output at its speed, never less
// than the FIFO; the wait while it is full lasts about a quarter of that.
void bound_tty_queue(int fd) {
    long per_second = tty_characters_per_second(fd);
    if (per_second <= 0) return;
    bound = output_bound::tty_queue;
    queue_bound = int(std::max<long>(line_ahead_limit, per_second * queue_time_ms / 1000));
    queue_wait_ms = int(std::clamp<long>(queue_bound * 1000L / (4 * per_second), 1, longest_queue_wait_ms));
}

// The door hands a TCP socket a whole refill per call, so Nagle's wait for
// the last segment's acknowledgement only holds back what comes alone: the
// end of a stream, a prompt, the echo of a key. Those go at once.
void send_without_delay() {
    int value = 0;
    if (host_io.socket_option(output.fd, IPPROTO_TCP, TCP_NODELAY, &value, false) != 0 || value != 0) return;
    found_no_delay = value;
    value = 1;
    host_io.socket_option(output.fd, IPPROTO_TCP, TCP_NODELAY, &value, true);
}

// A socket's queue bound, and the option that makes its poll say when there
// is room again; the options found are put back at every way out.
void bound_socket_queue() {
    int value = 0;
    if (output.kind == stream_kind::tcp_socket &&
        host_io.socket_option(output.fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, false) == 0) {
        found_unsent_lowat = value;
        value = tcp_wake_unsent;
        host_io.socket_option(output.fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, true);
        bound = output_bound::tcp_unsent;
        send_without_delay();
    }
    if (output.kind == stream_kind::unix_socket &&
        host_io.socket_option(output.fd, SOL_SOCKET, SO_SNDBUF, &value, false) == 0) {
        found_send_buffer = value;
        value = 2 * unix_wake_queue;  // doubled by the kernel: four times the wake queue
        host_io.socket_option(output.fd, SOL_SOCKET, SO_SNDBUF, &value, true);
        bound = output_bound::unix_queue;
    }
    if (bound != output_bound::none) queue_bound = line_socket_bound;
}

// Takes the caller's descriptors (false when either is not open): sockets as
// they are, a tty made raw with its modem lines read where it has them.
bool take_descriptors(int in, int out, bool own) {
    if (kind_of(in) == stream_kind::closed || kind_of(out) == stream_kind::closed) return false;
    input = own ? own_stream(in) : take_stream(in);
    output = out == in ? input : take_stream(out);
    if (!input.socket && take_tty(input.fd)) {
        marked_input = true;
        modem_lines = read_tty_modem_lines(modem);
        if (modem_lines) {
            found_dtr = modem.dtr;
            found_rts = modem.rts;
        }
    }
    if (output.kind == stream_kind::serial_tty) bound_tty_queue(output.fd);
    if (output.socket) bound_socket_queue();
    line_is_wired = true;
    line_wiring_changed();
    write_output();  // the room there is at the start
    return true;
}

void name_line(const host_identity& id) {
    if (id.known && named_count < named_max) named[named_count++] = id;
}

// A setting that names no line the door can use: the sysop is told, and the
// visit is local.
bool unusable(std::string_view setting, std::string_view why) {
    std::string notice = "VOSKO_LINE=" + shown_value(setting) + " names no line the door can use (";
    notice.append(why);
    add_start_notice(notice + "); the visit is local");
    return false;
}

// A conversation with a caller: a socket, a tty or a pipe; a file, a
// directory or another device is none.
bool carries_a_caller(int fd) {
    struct stat info {};
    if (host_io.fstat(fd, &info) != 0) return false;
    return S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode) || isatty(fd);
}

bool open_descriptor(std::string_view setting, std::string_view number, bool with_telnet) {
    bool digits = !number.empty() && number.size() <= 9;
    int fd = 0;
    for (char c : number) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) fd = fd * 10 + (c - '0');
    }
    if (!digits) return unusable(setting, "not a descriptor number");
    name_line(identity_of_descriptor(fd));
    std::string which = "descriptor " + std::to_string(fd);
    if (kind_of(fd) == stream_kind::closed) return unusable(setting, which + " is not open");
    if (!carries_a_caller(fd)) return unusable(setting, which + " is not a socket, tty or pipe");
    telnet = with_telnet;
    return take_descriptors(fd, fd, false);
}

bool open_device(std::string_view path) {
    std::string name(path);
    name_line(identity_of_path(name));
    int fd;
    do fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return unusable(path, std::strerror(errno));
    if (!isatty(fd)) {
        close(fd);
        return unusable(path, "not a tty");
    }
    return take_descriptors(fd, fd, true);
}

bool open_stdio() {
    name_line(identity_of_descriptor(stdio_in));
    name_line(identity_of_descriptor(stdio_out));
    return take_descriptors(stdio_in, stdio_out, false) || unusable("stdio", "standard input or output is not open");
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
    if (setting.substr(0, 3) == "fd:") return open_descriptor(setting, setting.substr(3), false);
    if (setting.substr(0, 7) == "telnet:") return open_descriptor(setting, setting.substr(7), true);
    if (setting.substr(0, 7) == "door32:") return open_drop_file(std::string(setting.substr(7)));
    return open_device(setting);
}

void register_wait_sources() {
    add_wait_source(input.fd, input_interest, line_ready);
    if (output.fd != input.fd) add_wait_source(output.fd, output_interest, line_ready);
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
    telnet = marked_input = modem_lines = false;
    modem = tty_modem_lines{};
    found_dtr = found_rts = true;
    outputs_set = driven_dtr = driven_rts = false;
    input_ended = output_broken = port_open = false;
    last_service_ns = 0;
    arm_hardware_points(clock_read_interval);
    ++status_generation;
    bound = output_bound::none;
    queue_bound = queue_wait_ms = 0;
    allowance = refill_bytes;
    output_blocked = false;
    last_taken_ms = 0;
    found_unsent_lowat = found_send_buffer = found_no_delay = -1;
    input_first = input_count = output_count = 0;
    line_output.plain_span = 0;
    overridden = override_carrier = override_clear_to_send = false;
    pending_errors = 0;
    named_count = 0;
    setting_taken = false;
    reset_line_device();
    reset_telnet();
}

void give_back_settings() {
    give_back_tty();
    restore_socket_options();
    found_unsent_lowat = found_send_buffer = found_no_delay = -1;
}

}  // namespace

void start_host_line() {
    const char* setting = std::getenv("VOSKO_LINE");
    start_host_line_from(setting ? setting : "");
}

void start_host_line_from(std::string_view setting) {
    reset_host_line();
    setting_taken = true;
    if (wire(setting)) {
        if (telnet) queue_replies();  // the opening offers
        register_wait_sources();
        add_flush_hook(flush_line_output);
        at_program_end(restore_host_line);
        add_crash_restore(crash_restore_line);
        set_line_stop_restores(give_back_tty, take_tty_again);  // a tty line, as the console's terminal
        last_service_ns = host_io.monotonic_ns();
    }
    start_line_hardware();
}

bool caller_line_named() { return setting_taken; }

bool is_caller_line(const host_identity& id) {
    for (int i = 0; i < named_count; ++i)
        if (same_identity(named[i], id)) return true;
    return false;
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

bool line_send_at_once(uint8_t byte, bool receive_room, uint32_t seen_generation) {
    if (!line_is_wired || output_blocked || (!output_broken && output_count + 2 * encoded_max > allowance)) return false;
    put_output(byte);
    if ((receive_room && input_count > 0) || status_generation != seen_generation) claim_interrupt_point();
    return true;
}

void service_host_line() {
    if (!line_is_wired) return;
    last_service_ns = host_io.monotonic_ns();
    read_input();
    write_output();
    refresh_modem_lines();
    claim_interrupt_point();  // bytes from the caller, or a change of DCD or CTS, for the UART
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
    if (output_due()) claim_interrupt_point();
}

int line_send_bytes(const uint8_t* bytes, int count) {
    int sent = 0;
    while (sent < count && line_can_send()) put_output(bytes[sent++]);
    if (output_due()) claim_interrupt_point();
    return sent;
}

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

void line_set_port_open(bool open) {
    // What came while no port was open is not taken as keys once one is.
    if (open && !port_open) input_first = input_count = 0;
    port_open = open;
}

bool line_found_dtr() { return line_is_wired && found_dtr; }
bool line_found_rts() { return line_is_wired && found_rts; }

void restore_host_line() {
    if (!line_is_wired) return;
    drain_output();
    give_back_settings();
}

void override_line_status(bool carrier, bool clear_to_send) {
    claim_interrupt_point();
    overridden = true;
    ++status_generation;
    override_carrier = carrier;
    override_clear_to_send = clear_to_send;
}

void mark_next_received(uint8_t errors) { pending_errors = errors; }

void set_stdio_descriptors(int in, int out) {
    stdio_in = in;
    stdio_out = out;
}

void reset_host_line() {
    if (line_is_wired) {
        write_output(false);
        give_back_settings();
    }
    forget_line();
}
