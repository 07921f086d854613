// The tty side of the line: its modes, its modem lines and its error marks.
#include "platform/line_device.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "platform/uart_8250.h"

namespace {

int tty_fd = -1;            // the tty taken, or -1
termios found_modes{};      // its modes as found
uint8_t mark_stage = 0;     // bytes of an error mark seen so far (0, 1 or 2)

constexpr uint8_t mark_byte = 0xFF;  // PARMRK: FF 00 c marks an error, FF FF a data FF

int ioctl_retrying(int fd, unsigned long request, int* value) {
    int r;
    do r = ioctl(fd, request, value);
    while (r < 0 && errno == EINTR);
    return r;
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
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    set_modes(fd, modes);
    mark_stage = 0;
    return true;
}

void give_back_tty() {
    if (tty_fd >= 0) set_modes(tty_fd, found_modes);
}

bool read_tty_modem_lines(tty_modem_lines& lines) {
    int bits = 0;
    if (tty_fd < 0 || ioctl_retrying(tty_fd, TIOCMGET, &bits) != 0) return false;
    lines.carrier = bits & TIOCM_CD;
    lines.clear_to_send = bits & TIOCM_CTS;
    lines.dtr = bits & TIOCM_DTR;
    lines.rts = bits & TIOCM_RTS;
    return true;
}

void set_tty_outputs(bool dtr, bool rts) {
    if (tty_fd < 0) return;
    int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int drop = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (raise) ioctl_retrying(tty_fd, TIOCMBIS, &raise);
    if (drop) ioctl_retrying(tty_fd, TIOCMBIC, &drop);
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
        else emit(c, c == 0 ? lsr_break : lsr_framing);  // a NUL marked is a break
    }
    return n;
}

void reset_line_device() {
    tty_fd = -1;
    mark_stage = 0;
}
