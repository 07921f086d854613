// The choice of console mode, pipe mode's copy and keys, and captured mode.
#include "platform/host/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/host/caller_line_identity.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_identity.h"
#include "platform/host/host_terminal.h"
#include "platform/host/host_terminal_io.h"
#include "platform/host/key_arrival.h"
#include "platform/host/key_decoder.h"
#include "platform/host/line_exchange.h"
#include "platform/host/sysop_log.h"
#include "platform/host/terminal_claim.h"
#include "platform/shared/control_codes.h"
#include "platform/shared/short_copy.h"

namespace {

console_mode mode = console_mode::headless;  // where the console is shown and read
int key_fd = -1;                             // pipe and captured keys come from here
bool keys_ended = false;                     // the keys ended (and gave their Ctrl-C, if one was due)
int tty_fd = -1;                             // the door's own open of the console's terminal, locked

constexpr int pipe_capacity = 65536;
constexpr int transcript_grace_ms = 1000;  // what a stalled reader gets once the visit ends on a signal
constexpr int invalid_handle_exit = 6;  // DOS's codes for the refusal, as the bell's has them
constexpr int write_fault_exit = 29;
uint8_t pipe_output[pipe_capacity];  // standard output not yet written
int pipe_fill = 0;
int quiet_room = 0;                  // bytes the copy may take before a clock look is due (0 while little is buffered)
bool pipe_broken = false;            // standard output refused a write: the rest is dropped
bool transcript_dropped = false;     // a reader that took nothing in the end's grace: the rest is dropped
int pipe_errno = 0;                  // the host's errno of that refusal
int64_t last_pipe_flush_ms = 0;

std::string captured;        // captured mode's output
int script_fd = -1;          // captured keys are fed into this end of a pipe
std::string script_left;     // captured keys not yet fed


// Standard output refused the transcript: the visit ends as DOS's refusal
// of the bell does, with the invalid handle (6) for a closed descriptor and
// the write fault (29) for a full disk, a broken pipe or an I/O error.
void transcript_refused() {
    pipe_broken = true;
    pipe_errno = errno;
    int code = pipe_errno == EBADF ? invalid_handle_exit : write_fault_exit;
    const char* why = strerrordesc_np(pipe_errno);
    std::string line = "Standard output refused the transcript (";
    line += why ? why : "error";
    line += code == invalid_handle_exit ? "): exit 6" : "): exit 29";
    write_sysop_log(log_weight::error, line);
    fail_program(code);
}

// Standard output is the script's or the board's open file, written as it
// is (a reader may be slow). Once a hang-up or termination signal has come,
// what is left gets the queued output's grace and is then dropped, so that
// a reader that stopped reading cannot hold the door's end. False when the
// output refused a write.
bool write_transcript(const uint8_t* bytes, size_t count) {
    int64_t give_up_at = -1;
    while (count > 0 && !transcript_dropped) {
        if (hangup_requested()) {
            if (give_up_at < 0) give_up_at = host_monotonic_ms() + transcript_grace_ms;
            int64_t left = give_up_at - host_monotonic_ms();
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0) transcript_dropped = true;
            if (transcript_dropped) break;
        }
        ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            poll(&p, 1, pipe_flush_ms);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

void flush_pipe_output() {
    bool refused = pipe_fill > 0 && !pipe_broken && !write_transcript(pipe_output, size_t(pipe_fill));
    pipe_fill = 0;
    quiet_room = 0;
    last_pipe_flush_ms = coarse_monotonic_ms();
    if (refused) transcript_refused();
}

// Output that runs without waits is written out by the clock: it is read
// while little is buffered, and after that once per clock_check_bytes added,
// since a full buffer is written out anyway.
constexpr int clock_check_bytes = 256;

void note_quiet_room() {
    quiet_room = pipe_fill >= clock_check_bytes ? clock_check_bytes - 1 - pipe_fill % clock_check_bytes : 0;
}

void append_pipe_output(const uint8_t* bytes, int count) {
    int before = pipe_fill;
    while (count > 0) {
        int take = std::min(count, pipe_capacity - pipe_fill);
        std::memcpy(pipe_output + pipe_fill, bytes, size_t(take));
        pipe_fill += take;
        bytes += take;
        count -= take;
        if (pipe_fill == pipe_capacity) flush_pipe_output();
    }
    bool look = pipe_fill < clock_check_bytes || pipe_fill / clock_check_bytes != before / clock_check_bytes;
    if (look && coarse_monotonic_ms() - last_pipe_flush_ms >= pipe_flush_ms) flush_pipe_output();
    note_quiet_room();
}

void flush_console() {
    if (mode == console_mode::pipe) flush_pipe_output();
    if (mode == console_mode::terminal) refresh_terminal();
}

// Tops up the key pipe; its end closes once the whole script is in.
void feed_script() {
    while (script_fd >= 0 && !script_left.empty()) {
        ssize_t n = write(script_fd, script_left.data(), script_left.size());
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            break;
        }
        script_left.erase(0, size_t(n));
    }
    if (script_fd >= 0 && script_left.empty()) {
        close(script_fd);
        script_fd = -1;
    }
}

// A port is open with a caller on it.
bool caller_served() { return line_wired() && line_port_open() && line_carrier(); }

// A typist answers a prompt: one key, and only into an empty buffer.
short pipe_key_interest() { return !keys_ended && key_expected() && keys_unread() == 0 ? POLLIN : 0; }

void pipe_key_ready(short) {
    uint8_t byte = 0;
    ssize_t n = read_some(key_fd, &byte, 1);
    if (n == 1) {
        decoded_key key = plain_key(byte);
        key_arrived(key.character, key.scan_code);
        feed_script();
        return;
    }
    if (n < 0 && errno == EAGAIN) return;
    // The keys ended (or broke). With a caller being served that is all (a
    // board running the door as a service gives it /dev/null); otherwise one
    // Ctrl-C ends the visit in order.
    keys_ended = true;
    if (caller_served()) return;
    decoded_key key = plain_key(ctrl_c);
    key_arrived(key.character, key.scan_code);
}

void take_pipe_keys(int fd) {
    key_fd = fd;
    keys_ended = false;
    add_wait_source(fd, pipe_key_interest, pipe_key_ready);
}

void close_owned(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool is_line(int fd) { return is_caller_line(identity_of_descriptor(fd)); }

void log_headless(const char* why) {
    std::string line = "The local console is headless: ";
    line += why;
    log_for_sysop(line);
}

// The terminal on fd (the controlling terminal for -1) as the console, when
// this door may have it: never the caller's line, and one door's at a time.
console_mode take_terminal(int fd) {
    if (fd < 0 && is_caller_line(controlling_terminal_identity())) return console_mode::headless;
    terminal_claim claim = claim_terminal(fd);
    if (claim.fd < 0) {
        // A door with no controlling terminal at all is a service's: nothing to tell.
        if (fd >= 0 || controlling_terminal_identity().known) log_headless(claim.refusal);
        return console_mode::headless;
    }
    tty_fd = claim.fd;
    if (open_terminal(tty_fd, tty_fd)) return console_mode::terminal;
    close_owned(tty_fd);
    log_headless("the terminal's modes cannot be set");
    return console_mode::headless;
}

bool same_terminal(int a, int b) {
    return isatty(a) && isatty(b) && same_identity(identity_of_descriptor(a), identity_of_descriptor(b));
}

}  // namespace

void start_host_console() {
    reset_host_console();
    if (is_line(STDIN_FILENO) || is_line(STDOUT_FILENO)) {
        mode = take_terminal(-1);
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        mode = same_terminal(STDIN_FILENO, STDOUT_FILENO) ? take_terminal(STDIN_FILENO) : console_mode::headless;
        if (!same_terminal(STDIN_FILENO, STDOUT_FILENO)) log_headless("standard input and output are two terminals");
    } else {
        mode = console_mode::pipe;
        take_pipe_keys(STDIN_FILENO);
    }
    last_pipe_flush_ms = coarse_monotonic_ms();
    add_flush_hook(flush_console);
}

console_mode host_console_mode() {
    // A terminal the shell took back leaves the door headless.
    return mode == console_mode::terminal && !terminal_active() ? console_mode::headless : mode;
}

void host_console_copy(const uint8_t* bytes, int count) {
    // Most texts are short and find room in the pipe copy with no clock
    // look due (quiet_room is 0 in the other modes).
    if (count > 0 && count <= quiet_room) {
        copy_short(pipe_output + pipe_fill, bytes, size_t(count));
        pipe_fill += count;
        quiet_room -= count;
        return;
    }
    if (count <= 0) return;
    if (mode == console_mode::pipe) append_pipe_output(bytes, count);
    if (mode == console_mode::captured) captured.append(reinterpret_cast<const char*>(bytes), size_t(count));
}

int host_stdout_device(const uint8_t* bytes, int count) {
    if (count <= 0) return 0;
    if (mode == console_mode::pipe) {
        append_pipe_output(bytes, count);
        flush_pipe_output();
        return pipe_broken ? pipe_errno : 0;
    }
    if (mode == console_mode::captured) captured.append(reinterpret_cast<const char*>(bytes), size_t(count));
    // The terminal shows the video memory; of the device's bytes only the bell is heard.
    if (mode == console_mode::terminal && std::find(bytes, bytes + count, bell) != bytes + count) terminal_bell();
    if (mode == console_mode::terminal && terminal_output_failed()) return EIO;
    return 0;
}

void note_video_changed() {
    if (mode == console_mode::terminal) terminal_video_changed();
}

uint8_t host_terminal_rows() {
    int rows = mode == console_mode::terminal ? terminal_rows() : 25;
    return uint8_t(std::min(rows, 255));
}

void poll_host_keys() {
    if (mode == console_mode::terminal) poll_terminal_keys();
}

void capture_console(std::string_view key_script) {
    reset_host_console();
    int ends[2];
    if (pipe(ends) != 0) return;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    mode = console_mode::captured;
    script_fd = ends[1];
    script_left.assign(key_script);
    feed_script();
    take_pipe_keys(ends[0]);
    add_flush_hook(flush_console);
}

std::string take_captured_output() { return std::exchange(captured, std::string()); }

void reset_host_console() {
    close_terminal();
    if (key_fd >= 0) remove_wait_source(key_fd);
    if (mode == console_mode::captured) close_owned(key_fd);
    key_fd = -1;
    keys_ended = false;
    close_owned(tty_fd);
    close_owned(script_fd);
    script_left.clear();
    captured.clear();
    pipe_fill = 0;
    quiet_room = 0;
    pipe_broken = false;
    transcript_dropped = false;
    pipe_errno = 0;
    mode = console_mode::headless;
}
