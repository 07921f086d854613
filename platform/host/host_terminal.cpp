// Terminal modes, refresh pacing and raw key input for the terminal console.
#include "platform/host/host_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host/host_calls.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_terminal_io.h"
#include "platform/host/host_terminal_screen.h"
#include "platform/host/key_arrival.h"
#include "platform/host/key_decoder.h"
#include "platform/host/terminal_claim.h"

namespace {

int input_fd = -1;                         // the terminal's keys and modes
int output_fd = -1;                        // where the screen is drawn
bool active = false;                       // the console is on this terminal
volatile sig_atomic_t modes_taken = 0;     // raw modes are set and saved_modes holds the old
termios saved_modes{};                     // the modes found, put back on the way out
int rows = 25;                             // the terminal's size
int columns = 80;
bool output_broken = false;                // a write failed: nothing more is drawn
bool dirty = false;                        // the video memory changed since the last refresh
bool bell_waiting = false;                 // a bell to send with the next refresh
int64_t last_refresh_ms = 0;                  // the coarse clock at the last refresh
int64_t last_key_poll_ms = -1;
int64_t last_foreground_look_ms = 0;       // when the foreground group was last looked at
std::string frame;                         // one refresh, sent with one write
std::string unsent;                        // what the terminal has not taken yet, oldest first

constexpr int input_capacity = 64;
uint8_t input[input_capacity];             // key bytes read, not yet decoded
int input_count = 0;
bool keys_gone = false;                    // the terminal hung up: no more keys

constexpr int unknown_rows = 25;
constexpr int unknown_columns = 80;
// The door draws on the terminal's main screen, so that its last screen stays
// when it ends, as a PC's does, with the shell's prompt at the cursor below.
// Autowrap is off while it draws (clipping relies on it); on the way out the
// colours, autowrap and the cursor come back and nothing else is undone.
constexpr char enter_sequence[] = "\x1b[?7l";
constexpr char leave_sequence[] = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr char bell_byte = '\a';
constexpr int foreground_look_ms = 50;     // the foreground group is looked at no more often
constexpr int last_frame_wait_ms = 200;    // the last screen's time to reach a slow terminal

void read_size() {
    winsize size{};
    bool known = ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    rows = known ? size.ws_row : unknown_rows;
    columns = known ? size.ws_col : unknown_columns;
}

// Hands the terminal what it has not taken, as far as it takes it now: the
// door's open of it is non-blocking, so nothing here waits. False while
// bytes are left.
bool send_unsent() {
    while (!unsent.empty() && !output_broken) {
        ssize_t n = write(output_fd, unsent.data(), unsent.size());
        if (n > 0) {
            unsent.erase(0, size_t(n));
        } else if (n < 0 && errno == EAGAIN) {
            return false;
        } else if (!(n < 0 && errno == EINTR)) {
            output_broken = true;
            unsent.clear();
        }
    }
    return unsent.empty();
}

void send(std::string_view bytes) {
    unsent.append(bytes);
    send_unsent();
}

bool set_raw_modes() {
    termios raw = saved_modes;
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
    // Reads never block: the poll loop says when keys are there.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(input_fd, TCSANOW, &raw) == 0;
}

// What the terminal shows is moved up into its scrollback, line feed by line
// feed from the cursor's row on, so that the door's screen starts blank and
// the shell's lines before it can still be scrolled back to.
void make_room() {
    std::string feeds(size_t(rows) + 1, '\n');
    feeds[0] = '\r';
    send(feeds);
}

bool take_modes() {
    if (tcgetattr(input_fd, &saved_modes) != 0 || !set_raw_modes()) return false;
    modes_taken = 1;
    read_size();
    send(enter_sequence);
    make_room();
    forget_terminal_screen();
    dirty = true;
    return true;
}

// Async-signal-safe: runs on the crash and suspend paths.
void give_modes_back() {
    if (!modes_taken) return;
    modes_taken = 0;
    ssize_t ignored = write(output_fd, leave_sequence, sizeof leave_sequence - 1);
    (void)ignored;
    tcsetattr(input_fd, TCSANOW, &saved_modes);
}

// Async-signal-safe: runs as soon as the process goes on after a stop, so
// that no read meets the shell's modes (a cooked read waits for a whole
// line). A door continued in the background leaves the modes to the shell.
void take_modes_again() {
    if (!active || modes_taken || !terminal_in_foreground(input_fd) || !set_raw_modes()) return;
    modes_taken = 1;
    ssize_t ignored = write(output_fd, enter_sequence, sizeof enter_sequence - 1);
    (void)ignored;
}

// After a stop the shell had the terminal: take it again and draw it all.
void resume_after_stop() {
    if (modes_taken) {
        set_raw_modes();
        forget_terminal_screen();
        dirty = true;
    } else {
        take_modes();
    }
}

void drop_input(int used) {
    input_count -= used;
    std::memmove(input, input + used, size_t(input_count));
}

ssize_t read_input() {
    if (input_count == input_capacity) return 0;
    ssize_t n = read_some(input_fd, input + input_count, size_t(input_capacity - input_count));
    if (n > 0) input_count += int(n);
    return n;
}

// Keys stay in the input bytes while the keyboard buffer is full.
void decode_input() {
    while (input_count > 0) {
        decoded_key key = decode_key(input, input_count, false);
        if (key.used == 0) {
            // The rest of a sequence is on its way, or this was a lone ESC.
            if (wait_readable(input_fd, escape_wait_ms) && read_input() > 0) continue;
            key = decode_key(input, input_count, true);
        }
        if (key.has_key && !key_arrived(key.character, key.scan_code)) return;
        drop_input(key.used);
    }
}

// The shell took the terminal back (its job control made another group the
// foreground): the door stops drawing and reading, leaves the modes to the
// shell, which sets its own, and goes on headless.
void give_up_terminal() {
    modes_taken = 0;
    active = false;
    unsent.clear();
    remove_wait_source(input_fd);
    log_for_sysop("The shell took the terminal back: the local console is headless from now on");
}

// Looked at no more than every foreground_look_ms, and at every wait.
bool still_foreground(bool now) {
    int64_t at = coarse_monotonic_ms();
    if (!now && at - last_foreground_look_ms < foreground_look_ms) return active;
    last_foreground_look_ms = at;
    if (active && !terminal_in_foreground(input_fd)) give_up_terminal();
    return active;
}

short key_interest() {
    if (!still_foreground(true)) return 0;
    short events = !keys_gone && input_count < input_capacity ? POLLIN : 0;
    return short(events | (unsent.empty() ? 0 : POLLOUT));
}

void keys_ready(short revents) {
    if (revents & POLLOUT) send_unsent();
    if (!(revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return;
    ssize_t n = read_input();
    if (n <= 0 && (revents & (POLLHUP | POLLERR | POLLNVAL))) keys_gone = true;
    decode_input();
}

// The last screen, at the end: a terminal that is slow to take it gets a
// short while, which a hang-up or termination signal cuts short.
void send_last_frame() {
    int64_t end = host_monotonic_ms() + last_frame_wait_ms;
    while (!send_unsent() && !hangup_requested()) {
        int64_t left = end - host_monotonic_ms();
        if (left <= 0) return;
        pollfd p{output_fd, POLLOUT, 0};
        poll(&p, 1, int(left));
    }
}

}  // namespace

bool open_terminal(int keys_fd, int screen_fd) {
    input_fd = keys_fd;
    output_fd = screen_fd;
    output_broken = false;
    keys_gone = false;
    input_count = 0;
    last_key_poll_ms = -1;
    last_foreground_look_ms = coarse_monotonic_ms();
    bell_waiting = false;
    unsent.clear();
    if (!take_modes()) return false;
    active = true;
    add_crash_restore(give_modes_back);
    set_suspend_restore(give_modes_back);
    set_resume_restore(take_modes_again);
    at_program_end(close_terminal);
    add_wait_source(input_fd, key_interest, keys_ready);
    last_refresh_ms = coarse_monotonic_ms();
    return true;
}

void refresh_terminal() {
    if (!still_foreground(false)) return;
    if (continued_from_stop()) {
        if (!still_foreground(true)) return;
        resume_after_stop();
    }
    if (window_resized()) {
        read_size();
        forget_terminal_screen();
        dirty = true;
    }
    if (!modes_taken || output_broken) return;
    // A frame the terminal has not taken yet comes first: the changes wait.
    if (!send_unsent()) return;
    frame.clear();
    if (dirty) render_terminal_screen(frame, rows, columns);
    if (bell_waiting) frame += bell_byte;
    if (!frame.empty()) send(frame);
    dirty = false;
    bell_waiting = false;
    last_refresh_ms = coarse_monotonic_ms();
}

// The video memory changes at every line of output: the refresh's cadence
// is read from the coarse clock, which costs a fifth of the fine one.
void terminal_video_changed() {
    dirty = true;
    if (coarse_monotonic_ms() - last_refresh_ms >= terminal_refresh_ms) refresh_terminal();
}

void terminal_bell() {
    bell_waiting = true;
    if (coarse_monotonic_ms() - last_refresh_ms >= terminal_refresh_ms) refresh_terminal();
}

void poll_terminal_keys() {
    if (!active || keys_gone || !still_foreground(false)) return;
    int64_t now = host_monotonic_ms();
    if (now == last_key_poll_ms) return;
    last_key_poll_ms = now;
    read_input();
    decode_input();
    // Output that runs without a wait is still seen as it comes.
    if (dirty && now - last_refresh_ms >= terminal_refresh_ms) refresh_terminal();
}

int terminal_rows() { return active ? rows : unknown_rows; }

bool terminal_output_failed() { return active && output_broken; }

bool terminal_active() { return active; }

void close_terminal() {
    if (!active) return;
    refresh_terminal();
    if (!active) return;  // the shell took it back meanwhile
    send_last_frame();
    unsent.clear();
    give_modes_back();
    remove_wait_source(input_fd);
    active = false;
}
