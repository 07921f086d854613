// A door whose local console is a real terminal (a tmux pane), stopped and
// continued from outside as a shell's job control does it (SIGTSTP, then
// SIGCONT): while stopped the terminal has the shell's modes; as soon as the
// door goes on its raw modes are back, so the next key is read at once, and
// a termination signal still ends the visit in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/host/host_terminal_io.h"
#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"

namespace {

constexpr int wait_limit_ms = 8000;

// The tmux pane is slow to answer: longer than the usual wait.
bool soon(const std::function<bool()>& check) { return eventually(check, wait_limit_ms); }

class TerminalSuspend : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        dir = make_scratch();
        arc_member note;
        note.name = "NOTE.TXT";
        note.data = "A note.\r\n";
        write_file(dir + "/NOTE.ARC", arc_entry(note) + std::string("\x1A\x00", 2));
        std::ofstream(dir + "/tmux.conf") << "set -g status off\n";
    }
    void TearDown() override {
        if (dir.empty()) return;
        tmux("kill-server");
        remove_scratch(dir);
    }
    std::string tmux(const std::string& arguments) {
        return shell_output("tmux -S " + dir + "/tmux.socket -f " + dir + "/tmux.conf " + arguments + " 2>&1");
    }
    bool screen_holds(const std::string& text) {
        return tmux("capture-pane -p -t run").find(text) != std::string::npos;
    }
    std::string file(const std::string& name) {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The pane's terminal modes as stty shows them.
    std::string pane_modes() { return shell_output("stty -a -F " + pane_tty); }

    std::string dir;
    std::string pane_tty;
};

// The pane runs an interactive shell with job control (no line editing, so
// its prompt leaves the terminal in its usual modes); the door is a job of
// it, stopped as Ctrl-Z would stop it and brought back with fg.
TEST_F(TerminalSuspend, AStoppedDoorGoesOnWithItsRawModesAndStillEndsInOrder) {
    std::ofstream(dir + "/visit") << "stty -a > before; " VOSKO_BINARY " NOTE.ARC; echo $? > code; stty -a > after\n";
    tmux("new-session -d -s run -x 80 -y 25 -c " + dir + " \"env -u VOSKO_LINE bash --norc --noprofile --noediting -i\"");
    tmux("send-keys -t run 'sh ./visit' Enter");
    ASSERT_TRUE(soon([&] { return screen_holds("View text files in this archive:"); }));
    pane_tty = tmux("display -p -t run '#{pane_tty}'");
    pane_tty.erase(pane_tty.find_last_not_of("\n") + 1);
    int job = std::atoi(shell_output("pgrep -P " + tmux("display -p -t run '#{pane_pid}'")).c_str());
    int door = std::atoi(shell_output("pgrep -P " + std::to_string(job)).c_str());
    ASSERT_GT(door, 0);

    kill(-job, SIGTSTP);
    ASSERT_TRUE(soon([&] { return process_state(door) == 'T'; })) << "the door stopped";
    EXPECT_TRUE(soon([&] { return pane_modes().find(" icanon") != std::string::npos; }))
        << "the shell's modes while the door is stopped";
    ASSERT_TRUE(soon([&] { return screen_holds("Stopped"); })) << "the shell has the terminal";
    tmux("send-keys -t run fg Enter");
    ASSERT_TRUE(soon([&] { return process_state(door) != 'T'; })) << tmux("capture-pane -p -t run");
    EXPECT_TRUE(soon([&] { return pane_modes().find("-icanon") != std::string::npos; })) << "raw again";
    // Cursor up reads as 0 and its scan code 72, which the prompt takes as "H":
    // a key that a terminal left in the shell's modes would hold back.
    tmux("send-keys -t run Up");
    EXPECT_TRUE(soon([&] { return screen_holds("=yes? H"); })) << tmux("capture-pane -p -t run");

    long signalled = real_monotonic_ms();
    kill(door, SIGTERM);
    ASSERT_TRUE(soon([&] { return !file("after").empty(); })) << "the door ended";
    EXPECT_LT(real_monotonic_ms() - signalled, 2000) << "ms from the signal to the end";
    EXPECT_EQ(file("code"), "0\n");
    EXPECT_EQ(file("after"), file("before")) << "the terminal's modes are put back";
}

}  // namespace
