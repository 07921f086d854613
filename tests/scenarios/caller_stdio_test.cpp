// Visits with VOSKO_LINE=stdio: the caller on the door's standard input and
// output, the local console on /dev/tty when the door has a controlling
// terminal and headless otherwise; the caller's going, a hang-up signal and a
// termination signal each end the visit in order and put the line back, and
// a door stopped by job control gives the line its modes back meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/vt_screen.h"

namespace {

const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string filespec_prompt = "T.ARC: View member filespec: (Enter)=*.*? ";

// The destructor removes the directory however the test leaves its scope, so an ASSERT that
// returns early leaves nothing behind.
struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

// A pseudo-terminal made here: the test holds the master, the slave stays
// open for its modes.
struct test_terminal {
    int master = -1, slave = -1;
    std::string path;
    // Both ends are marked close-on-exec, so a program started later doesn't keep stray copies of
    // them across its exec.
    test_terminal() {
        char name[128] = {};
        openpty(&master, &slave, name, nullptr, nullptr);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        // The slave stays open here, so a blocking read of a drained master would wait forever;
        // non-blocking, it fails at once and the reading loop ends.
        fcntl(master, F_SETFL, O_NONBLOCK);  // what it shows is read to its end
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = name;
    }
    ~test_terminal() {
        close(master);
        close(slave);
    }
    // Asked through the slave held open here, so the modes can still be read after the door has
    // exited.
    termios modes() const {
        termios m{};
        tcgetattr(slave, &m);
        return m;
    }
};

enum class ending { answers, caller_goes, hang_up_signal, termination_signal };

struct stdio_case {
    const char* what;
    bool caller_on_pty;    // else a socket pair
    bool local_terminal;   // the door has a controlling terminal for its console
    ending how;
    // Compared with the whole rest of the transcript, so extra text fails too; empty when the
    // caller has gone and can be shown nothing more.
    std::string expected;  // what the caller sees after the view question
};

TEST(StdioCaller, VisitsAndTheirEnds) {
    scratch_dir dir;
    arc_member note;
    note.name = "NOTE.TXT";
    note.data = "A note.\r\n";
    write_file(dir.path + "/T.ARC", arc_entry(note) + arc_end());
    const std::string answered = "\r\n\r\n" + filespec_prompt + "q\r\n" + closing;
    // Both signals give this same text: the question is left unanswered, the archive's name
    // follows and then the closing banner.
    const std::string aborted = "\r\n\r\nT.ARC\r\n" + closing;
    const stdio_case cases[] = {
        {"socket caller, console on the terminal", false, true, ending::answers, answered},
        {"socket caller, headless", false, false, ending::answers, answered},
        {"pty caller, console on the terminal", true, true, ending::answers, answered},
        {"the caller goes", false, true, ending::caller_goes, ""},
        {"hang-up signal", true, true, ending::hang_up_signal, aborted},
        {"termination signal", true, false, ending::termination_signal, aborted},
    };
    // The pipe-mode run is the reference: Enter takes the view question's default and q leaves the
    // filespec prompt. It confirms `answered` before any case relies on it, and its opening text
    // is compared with each caller's.
    program_run piped = run_vosko_binary({"-P1", "T"}, "\rq\r", {}, dir.path);
    ASSERT_EQ(piped.output.substr(piped.output.find(view_question) + view_question.size()), answered);

    for (const stdio_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_terminal console, caller_pty;
        // Made for every case, though used only when the caller is on a socket: pair[0] becomes
        // the door's standard input and output, pair[1] stays with the test as the caller's end.
        int pair[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // Taken before the door starts, as the state both terminals must be back in at the end.
        termios line_found = caller_pty.modes(), console_found = console.modes();

        door_options options;
        options.args = {"-P1", "T"};
        options.env = {"VOSKO_LINE=stdio"};
        options.cwd = dir.path;
        options.stdio_fd = c.caller_on_pty ? caller_pty.slave : pair[0];
        if (c.local_terminal) options.terminal = console.path;
        child_io door = start_door(options);
        // Closed only once the door has been started with it; from then on the test holds just the
        // caller's end.
        close(pair[0]);
        // A second view of the same process: `door` keeps its own descriptors for end_door, while
        // this one reads and types on the caller's line. One descriptor serves both ways, as a
        // socket or a pty master carries both.
        child_io caller;
        caller.pid = door.pid;
        caller.keys_fd = caller.output_fd = c.caller_on_pty ? caller_pty.master : pair[1];

        ASSERT_TRUE(wait_for_text(caller, view_question)) << caller.output;
        // Splits the transcript: what came up to the question must match pipe mode, what comes
        // after it must match the case's `expected`.
        size_t asked = caller.output.size();
        switch (c.how) {
            case ending::answers:
                send_bytes(caller.keys_fd, "\r");
                ASSERT_TRUE(wait_for_text(caller, filespec_prompt));
                send_bytes(caller.keys_fd, "q\r");
                break;
            // Shutting down ends both directions for the door at once but leaves pair[1] a valid
            // descriptor, which the later wait still reads and the end of the loop closes.
            case ending::caller_goes: shutdown(pair[1], SHUT_RDWR); break;
            case ending::hang_up_signal: kill(door.pid, SIGHUP); break;
            case ending::termination_signal: kill(door.pid, SIGTERM); break;
        }
        child_end end = end_door(door);
        // Collects what the door wrote last. Its result goes unchecked because the exact
        // comparison below would show a missing banner; with nothing expected, it is given no time
        // to wait.
        wait_for_text(caller, closing, 1, c.expected.empty() ? 0 : 5000);
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(end.output, "") << "nothing of the visit on the door's own output but the caller's";
        EXPECT_EQ(caller.output.substr(0, asked), piped.output.substr(0, asked));
        EXPECT_EQ(caller.output.substr(asked), c.expected);
        // This tells something only when the caller is on the pty; in the socket cases the door is
        // never given that terminal. The console check below likewise matters only with a local
        // terminal.
        EXPECT_TRUE(same_modes(caller_pty.modes(), line_found)) << "the caller's line is put back";
        EXPECT_TRUE(same_modes(console.modes(), console_found)) << "the local terminal is put back";
        if (c.local_terminal) {
            std::string screen;
            char chunk[4096];
            // Stops when a read brings nothing more, or once about a megabyte (1 << 20 bytes) has
            // been gathered, so endless output can't hang the test.
            for (ssize_t n; (n = read(console.master, chunk, sizeof chunk)) > 0 && screen.size() < (1u << 20);)
                screen.append(chunk, size_t(n));
            EXPECT_NE(screen.find("View text files in this archive:"), std::string::npos) << "the local screen";
            if (c.how == ending::caller_goes) {
                // As a terminal shows the frames: the renderer may move over blanks.
                vt_screen drawn = make_vt_screen(25, 80);
                // The raw bytes may have a cursor movement in place of the blank in "Carrier
                // lost!", so a plain search could miss it. Drawn on a 25 by 80 screen, the blank
                // is a cell again, and each row is joined into text and searched by itself.
                vt_apply(drawn, screen);
                bool shown = false;
                for (const auto& row : drawn.glyphs) {
                    std::string text;
                    for (const std::string& glyph : row) text += glyph;
                    shown = shown || text.find("Carrier lost!") != std::string::npos;
                }
                EXPECT_TRUE(shown) << "the local screen shows the carrier's loss";
            }
        }
        close(pair[1]);
    }
}

// The door on a pseudo-terminal as its standard input and output, stopped
// (SIGTSTP) and continued as a shell's job control does it: while it is
// stopped the line has its modes as found, after it the door's raw modes
// again, and keys are taken at once; a termination signal that comes while
// it is stopped ends the visit in order once it goes on. The door runs in a
// process group of its own under a keeper that holds a session without a
// terminal, so that its group is not orphaned (a stop would be discarded)
// and its console stays headless.
TEST(StdioCaller, AStoppedDoorGivesTheLineItsModesBack) {
    scratch_dir dir;
    arc_member note;
    note.name = "NOTE.TXT";
    note.data = "A note.\r\n";
    write_file(dir.path + "/T.ARC", arc_entry(note) + arc_end());
    test_terminal caller_pty;
    termios found = caller_pty.modes();
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    pid_t keeper = fork();
    if (keeper == 0) {
        setsid();
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(caller_pty.slave, STDIN_FILENO);
            dup2(caller_pty.slave, STDOUT_FILENO);
            close_range(STDERR_FILENO + 1, ~0u, 0);
            setenv("VOSKO_LINE", "stdio", 1);
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            execl(VOSKO_BINARY, VOSKO_BINARY, "-P1", "T", static_cast<char*>(nullptr));
            _exit(127);
        }
        (void)!write(told[1], &pid, sizeof pid);
        int status = 0;
        waitpid(pid, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(told[1]);
    pid_t door = -1;
    ASSERT_EQ(read(told[0], &door, sizeof door), ssize_t(sizeof door));
    close(told[0]);
    child_io caller;
    caller.keys_fd = caller.output_fd = caller_pty.master;
    auto raw = [&] { return !(caller_pty.modes().c_lflag & ICANON); };

    ASSERT_TRUE(wait_for_text(caller, view_question)) << caller.output;
    EXPECT_TRUE(raw());
    kill(door, SIGTSTP);
    ASSERT_TRUE(eventually([&] { return process_state(door) == 'T'; })) << "the door stopped";
    EXPECT_TRUE(same_modes(caller_pty.modes(), found)) << "the line's modes as found while the door is stopped";
    kill(door, SIGCONT);
    EXPECT_TRUE(eventually(raw)) << "raw again once it goes on";
    send_bytes(caller.keys_fd, "\r");
    EXPECT_TRUE(wait_for_text(caller, filespec_prompt)) << "the key is taken at once: " << caller.output;

    kill(door, SIGTSTP);
    ASSERT_TRUE(eventually([&] { return process_state(door) == 'T'; })) << "stopped again";
    kill(door, SIGTERM);
    usleep(100000);
    long continued = real_monotonic_ms();
    kill(door, SIGCONT);
    int status = 0;
    waitpid(keeper, &status, 0);
    EXPECT_LT(real_monotonic_ms() - continued, 1300) << "ms from the continue to the end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same_modes(caller_pty.modes(), found)) << "the line is put back";
}

}  // namespace
