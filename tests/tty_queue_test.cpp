// A serial tty keeps its own output queue to about 50 ms at its speed (never
// less than the UART's FIFO), so that XOFF and Ctrl-K act soon on a slow
// modem; lines without a bound hand the host all they have. A
// pseudo-terminal stands in for the serial device through the host call
// table: it reports a serial device's number, and its queue is the test's.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include "platform/host/host_calls.h"
#include "platform/host/host_line.h"
#include "platform/host/line_exchange.h"
#include "tests/support/serial_line.h"

namespace {

constexpr unsigned serial_major = 4;  // /dev/ttyS*
dev_t line_device = 0;                // the pseudo-terminal playing the serial device
int queued = 0;                       // what its output queue holds, as the test sets it

bool on_the_line(int fd) {
    struct stat info {};
    return real_host_calls().fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == line_device;
}

int serial_fstat(int fd, struct stat* info) {
    int r = real_host_calls().fstat(fd, info);
    if (r == 0 && S_ISCHR(info->st_mode) && info->st_rdev == line_device) info->st_rdev = makedev(serial_major, 64);
    return r;
}

// What is written joins the queue until the test says the modem has sent it.
ssize_t queueing_write(int fd, const void* bytes, size_t size) {
    ssize_t n = real_host_calls().write(fd, bytes, size);
    if (n > 0 && on_the_line(fd)) queued += int(n);
    return n;
}

int queue_ioctl(int fd, unsigned long request, int* value) {
    if (request == TIOCOUTQ && on_the_line(fd)) {
        *value = queued;
        return 0;
    }
    return real_host_calls().ioctl_value(fd, request, value);
}

struct queue_case {
    const char* line;
    speed_t speed;
    tcflag_t format;
    int queued;          // what the tty's queue holds before the first write
    size_t taken;        // what the host is handed of 100 bytes
    size_t after_drain;  // and once the queue has emptied
};

TEST(TtyQueue, AWriteFillsTheQueueOnlyToItsBound) {
    const queue_case cases[] = {
        {"2400 8N1: 12 bytes in 50 ms, raised to the FIFO's 16", B2400, CS8, 0, 16, 16},
        {"2400 8N1 with 10 queued", B2400, CS8, 10, 6, 16},
        {"2400 8N1 with more than the bound queued", B2400, CS8, 40, 0, 16},
        {"300 8N2: 11 bits a character", B300, CS8 | CSTOPB, 0, 16, 16},
        {"9600 7E1: 10 bits, 48 bytes", B9600, CS7 | PARENB, 0, 48, 48},
        {"115200 8N1: 576 bytes", B115200, CS8, 500, 76, 24},
        {"a speed of 0 tells nothing: no bound", B0, CS8, 0, 100, 0},
    };
    host_calls calls = real_host_calls();
    calls.fstat = serial_fstat;
    calls.write = queueing_write;
    calls.ioctl_value = queue_ioctl;
    for (const queue_case& c : cases) {
        test_line line = make_pty_line();
        termios modes{};
        tcgetattr(line.door, &modes);
        modes.c_cflag = (modes.c_cflag & ~tcflag_t(CSIZE | PARENB | CSTOPB)) | c.format;
        cfsetospeed(&modes, c.speed);
        tcsetattr(line.door, TCSANOW, &modes);
        struct stat info {};
        fstat(line.door, &info);
        line_device = info.st_rdev;
        replace_host_calls(calls);
        start_serial_model(fd_setting(line));
        queued = c.queued;
        std::string text(100, 'q');
        for (char b : text) line_send(uint8_t(b));
        service_host_line();
        EXPECT_EQ(caller_receive(line, 100, 30).size(), c.taken) << c.line;
        queued = 0;  // the modem has sent all it held
        service_host_line();
        EXPECT_EQ(caller_receive(line, 100, 30).size(), c.after_drain) << c.line;
        restore_host_line();  // the end hands over the rest, whatever the queue holds
        EXPECT_EQ(caller_receive(line, 100, 30).size(), 100 - c.taken - c.after_drain) << c.line;
        reset_host_line();
        restore_host_calls();
        close_line(line);
    }
}

}  // namespace
