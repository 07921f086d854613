// The host console: pipe rules for keys and output (captured and on real
// pipes), the headless console, the terminal's modes on every way out, raw
// keys on a pseudo-terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "console/local_keyboard.h"
#include "console/local_screen.h"
#include "system/text_output.h"
#include "platform/bios/bios_keyboard.h"
#include "platform/bios/bios_video.h"
#include "platform/host/code_page_437.h"
#include "platform/host/host_console.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_line.h"
#include "platform/host/host_terminal_screen.h"
#include "platform/machine/memory.h"
#include "tests/support/child_process.h"
#include "tests/support/console_fixture.h"
#include "tests/support/test_startup.h"
#include "tests/support/vt_screen.h"

namespace {

const std::string take_screen = "\x1b[?7l";                      // autowrap off while the door draws
const std::string give_screen_back = "\x1b[0m\x1b[?7h\x1b[?25h";  // colours, autowrap, cursor
// Left without its final h or l, so that it matches both entering and leaving the alternate
// screen.
const std::string alternate_screen = "\x1b[?1049";

// One waiting pass of the door: it expects a key and gives time away.
void waiting_pass() {
    // The order matters: a wait supplies a key only after the door has said it expects one.
    expect_key();
    host_wait(0);
}

// Waits as the line editor does until a key comes; returns it, or 0 with a
// failure when none comes within a few seconds.
uint8_t next_key() {
    // 100 passes of 50 ms make five seconds, so a lost key fails the test instead of hanging it.
    constexpr int patience = 100;  // waiting passes of up to 50 ms
    for (int pass = 0; !key_pressed(); ++pass) {
        if (pass == patience) {
            ADD_FAILURE() << "no key came";
            return 0;
        }
        expect_key();
        host_wait(50);
    }
    return read_key();
}

// Returns nothing because ASSERT_EQ needs a void function; a failure leaves only this helper, not
// the calling test. A short write counts as a failure.
void write_keys(int fd, const std::string& keys) {
    ASSERT_EQ(write(fd, keys.data(), keys.size()), ssize_t(keys.size()));
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A pass hands over at most one key, and only into an empty buffer, so 'b' stays in the script
// until 'a' has been read. The end of the script counts as one last key, Ctrl-C.
TEST(CapturedConsole, OneKeyPerWaitingPassThenCtrlC) {
    start_test_console("ab");
    host_wait(0);
    EXPECT_EQ(keys_buffered(), 0) << "no key unless the door waits for one";
    waiting_pass();
    EXPECT_EQ(keys_buffered(), 1);
    waiting_pass();
    ASSERT_EQ(keys_buffered(), 1) << "no key into a buffer that holds one";
    EXPECT_EQ(read_key(), 'a');
    waiting_pass();
    ASSERT_EQ(keys_buffered(), 1);
    EXPECT_EQ(read_key(), 'b');
    waiting_pass();
    ASSERT_EQ(keys_buffered(), 1) << "the end of the keys gives Ctrl-C";
    EXPECT_EQ(read_key(), 3);
    for (int i = 0; i < 3; ++i) waiting_pass();
    EXPECT_EQ(keys_buffered(), 0) << "and only one";
}

TEST(CapturedConsole, EmptyScriptGivesCtrlCAtTheFirstWait) {
    start_test_console("");
    waiting_pass();
    ASSERT_EQ(keys_buffered(), 1);
    EXPECT_EQ(read_key(), 3);
}

TEST(CapturedConsole, LongScriptArrivesWholeAndInOrder) {
    std::string keys;
    // 70000 is past what a 16-bit position can count, and the running alphabet makes a lost or
    // swapped key show.
    for (int i = 0; i < 70000; ++i) keys += char('a' + i % 26);
    start_test_console(keys);
    std::string got;
    for (size_t i = 0; i < keys.size(); ++i) got += char(next_key());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(next_key(), 3);
}

TEST(CapturedConsole, EveryByteCopiedOnceInOrder) {
    start_test_console();
    console_init();
    // 512 bytes, each value twice, so control bytes and zeros must pass through unchanged as well.
    std::string text;
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < 256; ++c) text += char(c);
    write_text(text);  // longer than the buffer: it reaches the screen in parts
    write_text_line("end\a");
    EXPECT_EQ(take_captured_output(), text + "end\a\r\n");
    // Taking the output also empties it.
    EXPECT_EQ(take_captured_output(), "");
}

// The child's side: the model, signals, the caller's line (none by default)
// and the host console as the program has them.
void start_child_console(std::string_view line = "") {
    start_pieces({piece::multitasker, piece::signals, piece::line, piece::host_console}, {.line = line});
    install_stdout_service();
    console_init();
}

// The child echoes each key until it gets Ctrl-C, which the test does not send: it comes from the
// end of standard input and is the last byte of the output. Exit code 2 tells that the console
// chose another mode.
TEST(PipeConsole, CopiesOutputAndTakesKeysFromStandardInput) {
    child_end end = run_on_pipes(
        [] {
            start_child_console();
            if (host_console_mode() != console_mode::pipe) return 2;
            write_text("ready\a");
            for (uint8_t key = 0; key != 3;) {
                key = next_key();
                write_text(std::string(1, char(key)));
            }
            end_program(0);
        },
        [](child_io& io) {
            EXPECT_TRUE(read_until(io, "ready\a")) << "the wait for a key flushes what came before";
            write_keys(io.keys_fd, "xy");
        });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.output, "ready\axy\x03");
}

TEST(PipeConsole, OutputIsWrittenWhileItRuns) {
    child_end end = run_on_pipes(
        [] {
            start_child_console();
            write_text("a");
            // Two flush intervals pass, so the next write finds the output overdue and sends "ab"
            // without any wait for a key.
            usleep(pipe_flush_ms * 2 * 1000);
            write_text("b");
            char go = 0;
            // Blocks outside the model: only a flush during output shows "ab".
            if (read(STDIN_FILENO, &go, 1) != 1) return 3;
            end_program(0);
        },
        [](child_io& io) {
            EXPECT_TRUE(read_until(io, "ab"));
            // The key is sent only after "ab" has been seen. Until then the child is held in its
            // read, so the flush at its end cannot be what delivered the text.
            write_keys(io.keys_fd, "g");
        });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.output, "ab");
}

TEST(PipeConsole, CallerOnStdioWithoutTerminalIsHeadless) {
    child_end end = run_on_pipes(
        [] {
            setsid();  // no controlling terminal: /dev/tty cannot be opened
            start_child_console("stdio");
            if (host_console_mode() != console_mode::headless) return 2;
            write_text("not for the caller\a");
            expect_key();
            host_wait(0);
            if (key_pressed()) return 3;
            end_program(0);
        },
        [](child_io& io) { write_keys(io.keys_fd, "k"); });
    // Exit code 3 would mean that the headless console took the 'k' lying on standard input.
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.output, "");
}

// One way for the child to end and what the test then expects: an exit code with signal 0, or a
// signal with exit code -1.
struct way_out {
    const char* name;
    void (*leave)();
    int exit_code;
    int signal;
};

TEST(TerminalConsole, ModesComeBackOnEveryWayOut) {
    const way_out ways[] = {
        {"normal end", [] { end_program(0); }, 0, 0},
        {"fatal memory failure", [] { end_program(99); }, 99, 0},
        {"crash", [] { raise(SIGSEGV); }, -1, SIGSEGV},
        {"fatal signal", [] { raise(SIGUSR1); }, -1, SIGUSR1},
        {"termination signal",
         [] {
             // The signal is caught and noted as a hang-up request, so raise returns and the
             // program ends in its own way with code 0. Were it not noted, the child would go on
             // and return 3.
             raise(SIGTERM);
             if (hangup_requested()) end_program(0);
         },
         0, 0},
    };
    for (const way_out& way : ways) {
        SCOPED_TRACE(way.name);
        terminal_end end = run_on_terminal(
            25, 80,
            [&way] {
                start_child_console();
                if (host_console_mode() != console_mode::terminal) return 2;
                write_text("hello");
                flush_host_output();
                way.leave();
                return 3;
            },
            [](child_io&) {});
        EXPECT_EQ(end.exit_code, way.exit_code);
        EXPECT_EQ(end.signal, way.signal);
        EXPECT_TRUE(same_modes(end.modes_before, end.modes_after));
        size_t shown = end.output.find("hello");
        // A missing "hello" would make shown npos and let this comparison pass, so the next line
        // checks that it was found.
        EXPECT_LT(end.output.find(take_screen), shown);
        EXPECT_NE(shown, std::string::npos);
        // The search runs from the end, because the restoring sequence has to come after the last
        // text drawn.
        size_t left = end.output.rfind(give_screen_back);
        EXPECT_TRUE(left != std::string::npos && left > shown);
        EXPECT_EQ(end.output.find(alternate_screen), std::string::npos) << "the main screen keeps what was drawn";
    }
}

TEST(TerminalConsole, SuspendGivesTheTerminalBackAndContinueTakesIt) {
    terminal_end end = run_on_terminal(
        25, 80,
        []() -> int {
            // A group of its own under the test: a stop sent to an orphaned
            // group (as under a detached runner) would be discarded.
            setpgid(0, 0);
            start_child_console();
            write_text("before");
            flush_host_output();
            // The child stops inside this call and goes on from here after SIGCONT.
            raise(SIGTSTP);
            write_text("after");
            flush_host_output();
            end_program(0);
        },
        [](child_io& io) {
            int status = 0;
            // WUNTRACED makes waitpid return for a child that has stopped; without it the call
            // would wait for the child's end. The modes below are therefore read while the door is
            // suspended.
            ASSERT_EQ(waitpid(io.pid, &status, WUNTRACED), io.pid);
            ASSERT_TRUE(WIFSTOPPED(status));
            termios modes{};
            tcgetattr(io.terminal_fd, &modes);
            EXPECT_TRUE(modes.c_lflag & ICANON) << "a stopped door leaves the terminal cooked";
            EXPECT_TRUE(read_until(io, give_screen_back));
            kill(io.pid, SIGCONT);
        });
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_TRUE(same_modes(end.modes_before, end.modes_after));
    // Once at the start and once when continued.
    EXPECT_EQ(occurrences(end.output, take_screen), 2u);
    EXPECT_LT(end.output.find("before"), end.output.find("after"));
    EXPECT_NE(end.output.find("after"), std::string::npos);
}

TEST(TerminalConsole, RawKeysAreDecoded) {
    // The decoded keys come back on a pipe of their own, since the terminal also carries screen
    // output and could alter control bytes.
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    terminal_end end = run_on_terminal(
        25, 80,
        [&results] {
            start_child_console();
            write_text("ready");
            flush_host_output();
            for (uint8_t key = 0; key != 'q';) {
                key = next_key();
                if (write(results[1], &key, 1) != 1) return 3;
            }
            end_program(0);
        },
        [](child_io& io) {
            ASSERT_TRUE(read_until(io, "ready"));
            write_keys(io.keys_fd, "a\x1b[A");
            // The pauses set the lone Esc apart from its neighbours; sent together with the "[3~"
            // that follows, it would not count as a key by itself.
            usleep(200 * 1000);
            write_keys(io.keys_fd, "\x1b");  // alone: Esc, once nothing follows
            usleep(300 * 1000);
            write_keys(io.keys_fd, "\x1b[3~\x7fq");
        });
    // The test's own writing end must be closed first, or the loop below would not see the end of
    // the pipe.
    close(results[1]);
    std::string keys;
    char chunk[64];
    for (ssize_t n; (n = read(results[0], chunk, sizeof chunk)) > 0;) keys.append(chunk, size_t(n));
    close(results[0]);
    EXPECT_EQ(end.exit_code, 0);
    // The length is given because the text contains zeros. Cursor up and Delete become a zero and
    // a scan code, 0x48 and 0x53, and 0x7f becomes backspace, 8.
    EXPECT_EQ(keys, std::string("a\0\x48\x1b\0\x53\x08q", 8));
}

TEST(TerminalConsole, ScreenRowsFollowTheTerminal) {
    // The rows follow the terminal between 25 and 60: 20 is raised and 100 is cut. The child
    // returns them as its exit code, which has room for values up to 255.
    const int cases[][2] = {{25, 25}, {30, 30}, {20, 25}, {100, 60}};  // terminal rows, screen rows
    for (const auto& c : cases) {
        terminal_end end = run_on_terminal(
            c[0], 80,
            [] {
                start_child_console();
                return int(screen_rows_now());
            },
            [](child_io&) {});
        EXPECT_EQ(end.exit_code, c[1]) << c[0] << " terminal rows";
    }
}

}  // namespace
