// The host lines behind the UART: the forms of VOSKO_LINE, carrier until the
// far side goes, telnet on the wire, and the tty's modes put back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/host_calls.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_line.h"
#include "platform/host/line_device.h"
#include "platform/host/line_exchange.h"
#include "platform/machine/io_ports.h"
#include "platform/machine/uart_8250.h"
#include "tests/support/serial_line.h"
#include "tests/support/test_startup.h"

using namespace std::string_literals;

namespace {

// Each round services the line and then drains it, so bytes that only come through on a later pass
// are still collected. The four rounds bound the wait: with nothing to read it returns an empty
// string. Error marks are dropped here.
std::string received() {
    std::string got;
    uint8_t byte = 0, errors = 0;
    for (int i = 0; i < 4; ++i) {
        service_host_line();
        while (line_receive(byte, errors)) got += char(byte);
    }
    return got;
}

void send_text(std::string_view text) {
    for (char c : text) line_send(uint8_t(c));
}

// Fields are compared one by one, since memcmp would also compare whatever padding a termios
// holds.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

class HostLine : public ::testing::Test {
protected:
    // The line is reset before its descriptors are closed. This also runs after a failed ASSERT,
    // and after tests that have already closed their lines, so close_line must bear a second call.
    void TearDown() override {
        reset_host_line();
        set_stdio_descriptors(STDIN_FILENO, STDOUT_FILENO);
        close_line(line);
        close_line(other);
    }
    // In both, door is the end handed to the serial model and caller is the far side that the test
    // plays.
    test_line line, other;
};

TEST_F(HostLine, ALineThatCannotBeOpenedIsNotWired) {
    // The forms fail at different steps: no number, rubbish before or after one, a number with no
    // open descriptor behind it, no host, no such path, and a device that opens but is no tty.
    for (std::string setting : {"", "fd:", "fd:x1", "fd:3x", "fd:999", "telnet:", "/nonexistent/ttyS9", "/dev/null"}) {
        start_serial_model(setting);
        EXPECT_FALSE(line_wired()) << setting;
        // 0x3FE is COM1's modem status register. Zero means carrier, DSR and CTS are all down.
        EXPECT_EQ(port_in(0x3FE), 0) << setting << ": no carrier";
    }
}

TEST_F(HostLine, EachFormCarriesBytesBothWays) {
    struct form { const char* name; bool pty; bool telnet; bool by_path; };
    for (form f : {form{"fd socket", false, false, false}, form{"telnet", false, true, false},
                   form{"fd tty", true, false, false}, form{"device path", true, false, true}}) {
        line = f.pty ? make_pty_line() : make_socket_line();
        start_serial_model(f.by_path ? line.path : fd_setting(line, f.telnet));
        ASSERT_TRUE(line_wired()) << f.name;
        if (f.telnet) caller_receive(line, 6);  // the opening offers
        // No line end follows, so a tty left in canonical mode would hold these bytes back.
        caller_send(line, "hi\x01");
        EXPECT_EQ(received(), "hi\x01") << f.name;
        send_text("ok\x13");
        // A tty still echoing would put "hi" in front of this answer.
        EXPECT_EQ(caller_receive(line, 3), "ok\x13") << f.name;
        EXPECT_TRUE(line_carrier() && line_clear_to_send()) << f.name;
        reset_host_line();
        close_line(line);
    }
}

TEST_F(HostLine, StdioTakesInputAndOutputApart) {
    line = make_socket_line();
    other = make_socket_line();
    set_stdio_descriptors(line.door, other.door);
    start_serial_model("stdio");
    caller_send(line, "in");
    EXPECT_EQ(received(), "in");
    send_text("out");
    EXPECT_EQ(caller_receive(other, 3), "out");
    // A socket carries both ways, so output written to the input's descriptor would succeed
    // unnoticed; it would turn up here.
    EXPECT_EQ(caller_receive(line, 1, 20), "");
}

TEST_F(HostLine, CarrierLastsUntilTheFarSideGoes) {
    struct end { const char* name; int which; };  // 0 socket peer, 1 pty master, 2 stdio input, 3 stdio output
    for (end e : {end{"socket closed", 0}, end{"pty hung up", 1}, end{"stdio input ended", 2},
                  end{"stdio output broken", 3}}) {
        line = e.which == 1 ? make_pty_line() : make_socket_line();
        other = make_socket_line();
        // Cases 2 and 3 have the same set-up and differ only in which of the two sockets is closed
        // below.
        if (e.which >= 2) {
            set_stdio_descriptors(line.door, other.door);
            start_serial_model("stdio");
        } else {
            start_serial_model(fd_setting(line));
        }
        service_host_line();
        EXPECT_TRUE(line_carrier()) << e.name;
        test_line& gone = e.which == 3 ? other : line;
        close(gone.caller);
        // The number is forgotten once closed: the system may hand it out again, and close_line
        // still follows for this line.
        gone.caller = -1;
        send_text("x");
        service_host_line();
        service_host_line();
        EXPECT_FALSE(line_carrier()) << e.name;
        // Sending stays possible without carrier, or a program waiting for room to send would wait
        // for ever on a caller who has gone.
        EXPECT_TRUE(line_can_send()) << e.name;
        if (e.which == 2) {
            EXPECT_EQ(caller_receive(other, 1), "x") << "the output outlives the input";
        }
        reset_host_line();
        close_line(line);
        close_line(other);
    }
}

TEST_F(HostLine, ATtyIsMadeRawAndGivenBackAsFound) {
    line = make_pty_line();
    termios found{};
    // Modes belong to the tty and not to a descriptor, so door sees what the model changes through
    // its own opening of the path.
    tcgetattr(line.door, &found);
    start_serial_model(line.path);
    termios raw{};
    tcgetattr(line.door, &raw);
    // ICANON would hold input until a line end, ECHO would send it back, and ISIG would turn bytes
    // such as Ctrl-C into signals. Below, IXON would swallow 0x11 and 0x13, and ICRNL would turn
    // CR into LF.
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cflag, found.c_cflag) << "speed and data format stay the board's";
    // The literal is split because "\xFFb" would read b as another hex digit.
    caller_send(line, "a\xFF" "b");
    EXPECT_EQ(received(), "a\xFF" "b") << "the tty's marking of 0xFF is undone";
    restore_host_line();
    termios after{};
    tcgetattr(line.door, &after);
    EXPECT_TRUE(same_modes(after, found));
}

// In a tty's marked input, FF FF stands for a real FF, FF 00 x for a byte x received with an
// error, and FF 00 00 for a break. In the last case the FF after FF 00 is the damaged byte itself
// and opens no new mark. The s suffix keeps the zero bytes in the literals.
TEST(MarkedInput, ErrorMarksBecomeLsrBitsAndSplitAnywhere) {
    struct { std::string in, bytes; std::vector<uint8_t> errors; } cases[] = {
        {"ab"s, "ab"s, {0, 0}},
        {"\xFF\xFF"s, "\xFF"s, {0}},
        {"\xFF\x00x"s, "x"s, {line_framing_error}},
        {"\xFF\x00\x00"s, "\x00"s, {line_break}},
        {"a\xFF\x00\xFF" "b"s, "a\xFF" "b"s, {0, line_framing_error, 0}},
    };
    // The second round feeds one byte per call, so a mark such as FF 00 x spans three calls and
    // the decoder has to remember where it stood.
    for (int split = 0; split < 2; ++split) {
        for (auto& c : cases) {
            // That remembered state outlives a case, so each one starts from a reset.
            reset_line_device();
            std::string bytes;
            std::vector<uint8_t> errors;
            uint8_t out[16], marks[16];
            size_t step = split ? 1 : c.in.size();
            for (size_t at = 0; at < c.in.size(); at += step) {
                int n = decode_marked_input(reinterpret_cast<const uint8_t*>(c.in.data()) + at, int(step), out, marks);
                bytes.append(reinterpret_cast<char*>(out), size_t(n));
                errors.insert(errors.end(), marks, marks + n);
            }
            EXPECT_EQ(bytes, c.bytes) << testing::PrintToString(c.in) << split;
            EXPECT_EQ(errors, c.errors) << testing::PrintToString(c.in) << split;
        }
    }
}

std::jmp_buf end_jump;
// Leaves end_program by a jump, so the test process lives on to look at the tty.
void jump_back(int) { std::longjmp(end_jump, 1); }

TEST_F(HostLine, TheEndOfTheProgramGivesTheTtyBack) {
    line = make_pty_line();
    termios found{};
    tcgetattr(line.door, &found);
    start_serial_model(fd_setting(line));
    set_end_trap(jump_back);
    // setjmp returns 0 at first and 1 after the jump, so end_program is called once. found is not
    // changed in between and keeps its value across the jump.
    if (setjmp(end_jump) == 0) end_program(99);
    // The trap must not outlive this test: end_jump is invalid once the function that called
    // setjmp has returned.
    set_end_trap(nullptr);
    termios after{};
    tcgetattr(line.door, &after);
    EXPECT_TRUE(same_modes(after, found));
}

TEST_F(HostLine, ACrashGivesTheTtyBack) {
    line = make_pty_line();
    termios found{};
    tcgetattr(line.door, &found);
    // The crash takes only the child. The parent keeps door open on the same tty and can read the
    // modes afterwards.
    pid_t child = fork();
    if (child == 0) {
        start_pieces({piece::signals, piece::line}, {.line = line.path});
        raise(SIGSEGV);
        // Reached only if the signal did not kill the child; the exit then fails the WIFSIGNALED
        // check. _exit keeps the child from running the parent's exit handlers.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Giving the tty back must not hide the crash: the child still has to die of SIGSEGV.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    termios after{};
    tcgetattr(line.door, &after);
    EXPECT_TRUE(same_modes(after, found));
}

TEST_F(HostLine, TelnetNegotiationIsConsumedAndAnswered) {
    struct exchange { std::string in, data, replies; };
    // FF opens a command; FB is WILL, FC WONT, FD DO and FE DONT. A request that changes nothing
    // gets no reply, or two sides could answer each other for ever. In the subnegotiation FF FF is
    // an escaped data byte, so only FF F0 ends it and "ok" is data again.
    exchange cases[] = {
        {"\xFF\xFD\x01"s, ""s, ""s},                        // DO ECHO: offered already
        {"\xFF\xFD\x03"s, ""s, ""s},                        // DO SGA: offered already
        {"\xFF\xFD\x00\xFF\xFD\x00"s, ""s, "\xFF\xFC\x00"s},  // DO BINARY twice: one refusal
        {"\xFF\xFB\x18"s, ""s, "\xFF\xFE\x18"s},            // WILL TTYPE: refused
        {"\xFF\xFB\x03"s, ""s, "\xFF\xFD\x03"s},            // WILL SGA: welcome
        {"\xFF\xFE\x01"s, ""s, "\xFF\xFC\x01"s},            // DONT ECHO: agreed
        {"\xFF\xFC\x1F"s, ""s, ""s},                        // WONT NAWS: off already
        {"\xFF\xFA\x18\x00VT100\xFF\xFF\xFF\xF0ok"s, "ok"s, ""s},  // subnegotiation swallowed
        {"a\xFF\xFF" "b"s, "a\xFF" "b"s, ""s},
        {"\xFF\xF1z\xFF\xF4"s, "z"s, ""s},                  // NOP and IP: commands, no data
        {"A\r\0B\r\nC\rD\r\r\n"s, "A\rB\rC\rD\r\r"s, ""s},  // CR NUL and CR LF: one Enter
    };
    for (int split = 0; split < 2; ++split) {
        for (auto& c : cases) {
            line = make_socket_line();
            start_serial_model(fd_setting(line, true));
            // The opening offers are WILL ECHO and WILL SGA, three bytes each. They are read off
            // here so that only replies to the case remain.
            EXPECT_EQ(caller_receive(line, 6), "\xFF\xFB\x01\xFF\xFB\x03");
            std::string data;
            if (split) {
                for (char b : c.in) {
                    caller_send(line, std::string(1, b));
                    data += received();
                }
            } else {
                caller_send(line, c.in);
                data = received();
            }
            EXPECT_EQ(data, c.data) << testing::PrintToString(c.in) << (split ? " byte by byte" : "");
            // One byte more than expected is asked for, so that a surplus reply shows as a
            // difference.
            EXPECT_EQ(caller_receive(line, c.replies.size() + 1, 20), c.replies) << testing::PrintToString(c.in);
            reset_host_line();
            close_line(line);
        }
    }
}

TEST_F(HostLine, TelnetDoublesIacOnTheWayOutAndAPlainSocketDoesNot) {
    for (bool telnet : {true, false}) {
        line = make_socket_line();
        start_serial_model(fd_setting(line, telnet));
        if (telnet) caller_receive(line, 6);
        send_text("a\xFF" "b");
        // 0xFF opens a command in telnet, so as data it goes out twice: three bytes sent become
        // four on the wire.
        std::string expected = telnet ? "a\xFF\xFF" "b" : "a\xFF" "b";
        EXPECT_EQ(caller_receive(line, expected.size()), expected);
        reset_host_line();
        close_line(line);
    }
}

// A caller that is no descriptor at all: the host call table answers for
// fd 1000 as a Unix socket would, with bytes the test scripts and a send
// that the test keeps; every other descriptor gets the real calls.
constexpr int scripted_fd = 1000;
std::string scripted_input;    // what the caller sends next
bool scripted_hang_up = false;  // the caller has gone once its input is read
std::string scripted_output;   // what the line has sent it

int scripted_fstat(int fd, struct stat* info) {
    if (fd != scripted_fd) return real_host_calls().fstat(fd, info);
    *info = {};
    info->st_mode = S_IFSOCK | 0600;
    return 0;
}
int scripted_option(int fd, int level, int name, int* value, bool set) {
    if (fd != scripted_fd) return real_host_calls().socket_option(fd, level, name, value, set);
    // The answers describe a Unix stream socket; 4096 answers whatever other option is asked.
    // Setting an option succeeds and changes nothing.
    if (!set) *value = name == SO_TYPE ? SOCK_STREAM : name == SO_DOMAIN ? AF_UNIX : 4096;
    return 0;
}
int scripted_ioctl(int fd, unsigned long request, int* value) {
    if (fd != scripted_fd) return real_host_calls().ioctl_value(fd, request, value);
    *value = 0;  // the caller has taken all
    return 0;
}
ssize_t scripted_recv(int fd, void* buffer, size_t size, int flags) {
    if (fd != scripted_fd) return real_host_calls().recv(fd, buffer, size, flags);
    // Scripted bytes are handed out before the hang-up shows. After them, 0 means the end of the
    // stream, while -1 with EAGAIN means nothing yet.
    if (scripted_input.empty()) {
        if (scripted_hang_up) return 0;
        errno = EAGAIN;
        return -1;
    }
    size_t n = std::min(size, scripted_input.size());
    std::memcpy(buffer, scripted_input.data(), n);
    scripted_input.erase(0, n);
    return ssize_t(n);
}
ssize_t scripted_send(int fd, const void* buffer, size_t size, int flags) {
    if (fd != scripted_fd) return real_host_calls().send(fd, buffer, size, flags);
    scripted_output.append(static_cast<const char*>(buffer), size);
    return ssize_t(size);
}

TEST_F(HostLine, AScriptedCallerNeedsNoRealSocket) {
    host_calls calls = real_host_calls();
    calls.fstat = scripted_fstat;
    calls.socket_option = scripted_option;
    calls.ioctl_value = scripted_ioctl;
    calls.recv = scripted_recv;
    calls.send = scripted_send;
    // The table is replaced before the model starts, because opening the line already has to find
    // a socket behind fd 1000.
    replace_host_calls(calls);
    scripted_input = "hi";
    scripted_hang_up = false;
    scripted_output.clear();
    start_serial_model("fd:" + std::to_string(scripted_fd));
    ASSERT_TRUE(line_wired());
    EXPECT_EQ(received(), "hi");
    send_text("ok");
    service_host_line();
    EXPECT_EQ(scripted_output, "ok");
    EXPECT_TRUE(line_carrier());
    scripted_hang_up = true;
    service_host_line();
    EXPECT_FALSE(line_carrier()) << "the caller has gone";
    // The line is reset while the scripted calls still stand, so that anything it does with fd
    // 1000 on the way out does not reach the real system.
    reset_host_line();
    restore_host_calls();
}

}  // namespace
