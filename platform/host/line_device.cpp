// The tty side of the line: its modes, its modem lines and its error marks.
#include "platform/host/line_device.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "platform/host/host_calls.h"
#include "platform/host/line_errors.h"

namespace {

int tty_fd = -1;            // the tty taken, or -1
termios found_modes{};      // its modes as found
termios raw_modes{};        // its modes as the door sets them
uint8_t mark_stage = 0;     // bytes of an error mark seen so far (0, 1 or 2)

struct modem_lines {
    bool carrier = false;
    bool clear_to_send = false;
    bool dtr = false;
    bool rts = false;
};
bool lines_followed = false;   // the tty reports DCD and CTS
modem_lines modem;             // DCD and CTS as last read from the tty
bool found_dtr = true;         // DTR as found (a line in use has it up)
bool found_rts = true;         // RTS as found
bool outputs_set = false;      // DTR and RTS have been driven at least once
bool driven_dtr = false;       // DTR as last driven
bool driven_rts = false;       // RTS as last driven

constexpr uint8_t mark_byte = 0xFF;  // PARMRK: FF 00 c marks an error, FF FF a data FF

// The termios speeds and their bits per second (B0, a hang-up, has none).
struct speed_rate {
    speed_t code;
    long bits_per_second;
};
constexpr speed_rate speed_rates[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    {B1000000, 1000000}, {B2000000, 2000000}, {B4000000, 4000000},
};

// Bits on the wire per character: a start bit, the data bits, parity, the stop bits.
long character_bits(tcflag_t cflag) {
    long data = 8;
    switch (cflag & CSIZE) {
        case CS5: data = 5; break;
        case CS6: data = 6; break;
        case CS7: data = 7; break;
        default: break;
    }
    return 1 + data + ((cflag & PARENB) ? 1 : 0) + ((cflag & CSTOPB) ? 2 : 1);
}

int ioctl_retrying(int fd, unsigned long request, int* value) {
    int r;
    do r = host_io.ioctl_value(fd, request, value);
    while (r < 0 && errno == EINTR);
    return r;
}

// The modem lines as they stand; false when the device reports none.
bool read_modem_lines(modem_lines& lines) {
    int bits = 0;
    if (tty_fd < 0 || ioctl_retrying(tty_fd, TIOCMGET, &bits) != 0) return false;
    lines.carrier = bits & TIOCM_CD;
    lines.clear_to_send = bits & TIOCM_CTS;
    lines.dtr = bits & TIOCM_DTR;
    lines.rts = bits & TIOCM_RTS;
    return true;
}

void set_outputs(bool dtr, bool rts) {
    if (tty_fd < 0) return;
    int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int drop = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (raise) ioctl_retrying(tty_fd, TIOCMBIS, &raise);
    if (drop) ioctl_retrying(tty_fd, TIOCMBIC, &drop);
}

int set_modes(int fd, const termios& modes) {
    int r;
    do r = tcsetattr(fd, TCSANOW, &modes);
    while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

bool take_tty(int fd) {
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return false;
    found_modes = modes;
    tty_fd = fd;
    // Raw as the door needs it; c_cflag (speed, data format, modem control) stays the board's.
    modes.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    modes.c_iflag |= PARMRK;
    modes.c_oflag &= ~tcflag_t(OPOST);
    modes.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A read never waits, even on a descriptor the board shares, whose
    // O_NONBLOCK the line leaves alone: it returns what has come, or 0.
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    raw_modes = modes;
    set_modes(fd, modes);
    mark_stage = 0;
    return true;
}

void give_back_tty() {
    if (tty_fd >= 0) set_modes(tty_fd, found_modes);
}

void take_tty_again() {
    if (tty_fd >= 0) set_modes(tty_fd, raw_modes);
}

bool follow_tty_modem_lines() {
    lines_followed = read_modem_lines(modem);
    if (lines_followed) {
        found_dtr = modem.dtr;
        found_rts = modem.rts;
    }
    return lines_followed;
}

bool tty_modem_status_changed() {
    modem_lines was = modem;
    if (!lines_followed || !read_modem_lines(modem)) return false;
    return modem.carrier != was.carrier || modem.clear_to_send != was.clear_to_send;
}

bool tty_carrier() { return !lines_followed || modem.carrier; }
bool tty_clear_to_send() { return !lines_followed || modem.clear_to_send; }
bool tty_found_dtr() { return found_dtr; }
bool tty_found_rts() { return found_rts; }

void drive_tty_outputs(bool dtr, bool rts) {
    if (!lines_followed || (outputs_set && dtr == driven_dtr && rts == driven_rts)) return;
    set_outputs(dtr, rts);
    outputs_set = true;
    driven_dtr = dtr;
    driven_rts = rts;
}

int decode_marked_input(const uint8_t* in, int count, uint8_t* out, uint8_t* errors) {
    int n = 0;
    auto emit = [&](uint8_t byte, uint8_t error_bits) {
        out[n] = byte;
        errors[n++] = error_bits;
        mark_stage = 0;
    };
    for (int i = 0; i < count; ++i) {
        uint8_t c = in[i];
        if (mark_stage == 0 && c == mark_byte) mark_stage = 1;
        else if (mark_stage == 0) emit(c, 0);
        else if (mark_stage == 1 && c == mark_byte) emit(c, 0);
        else if (mark_stage == 1) mark_stage = 2;  // FF 00: the marked byte follows
        else emit(c, c == 0 ? line_break : line_framing_error);  // a NUL marked is a break
    }
    return n;
}

long tty_characters_per_second(int fd) {
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) return 0;
    long bits_per_second = 0;
    speed_t speed = cfgetospeed(&modes);
    for (const auto& [code, rate] : speed_rates)
        if (code == speed) bits_per_second = rate;
    return bits_per_second / character_bits(modes.c_cflag);
}

void reset_line_device() {
    tty_fd = -1;
    mark_stage = 0;
    lines_followed = false;
    modem = modem_lines{};
    found_dtr = found_rts = true;
    outputs_set = driven_dtr = driven_rts = false;
}
