// A tty line keeps its own output queue to about 50 ms at its speed (never
// less than the UART's FIFO), so that XOFF and Ctrl-K act soon on a slow
// modem; other lines hand the host all they have. A pseudo-terminal does not
// tell its queue, so the queue here is the test's.
#include <gtest/gtest.h>
#include <termios.h>

#include "platform/host_line.h"
#include "tests/support/serial_line.h"

namespace {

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
    for (const queue_case& c : cases) {
        test_line line = make_pty_line();
        termios modes{};
        tcgetattr(line.door, &modes);
        modes.c_cflag = (modes.c_cflag & ~tcflag_t(CSIZE | PARENB | CSTOPB)) | c.format;
        cfsetospeed(&modes, c.speed);
        tcsetattr(line.door, TCSANOW, &modes);
        start_serial_model(fd_setting(line));
        override_output_queue(c.queued);
        std::string text(100, 'q');
        for (char b : text) line_send(uint8_t(b));
        service_host_line();
        EXPECT_EQ(caller_receive(line, 100, 30).size(), c.taken) << c.line;
        override_output_queue(0);  // the modem has sent all it held
        service_host_line();
        EXPECT_EQ(caller_receive(line, 100, 30).size(), c.after_drain) << c.line;
        restore_host_line();  // the end hands over the rest, whatever the queue holds
        EXPECT_EQ(caller_receive(line, 100, 30).size(), 100 - c.taken - c.after_drain) << c.line;
        reset_host_line();
        close_line(line);
    }
}

}  // namespace
