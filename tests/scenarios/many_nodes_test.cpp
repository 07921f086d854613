// Many nodes on one host: the README's socat recipe typed into an
// interactive shell in tmux (default settings), twenty callers over TCP at
// once, each a whole visit with pauses, overlapping; once in the shell's
// foreground and once as a background job. The doors share the shell's
// terminal: at most one takes it as its console, none stops on it, and its
// modes afterwards are those before. Every caller's transcript is pipe
// mode's for the same keys; every door ends within 1.3 s of its caller's
// hang-up at a More prompt, or of SIGTERM while it waits at a prompt.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"
#include "tests/support/process_table.h"
#include "tests/support/run_program.h"
#include "tests/support/telnet_caller.h"

namespace {

constexpr int caller_count = 20;
constexpr long end_limit_ms = 1300;      // a hang-up or a signal to the door's end
constexpr long step_limit_ms = 15000;    // one prompt's wait, with twenty doors busy
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string first_filespec = "(Enter)=*.*? ";
const std::string last_filespec = "(Enter)=none? ";
const std::string action_prompt = "Action? ";
const std::string more_prompt = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";
const std::string telnet_offers = "\xff\xfb\x01\xff\xfb\x03";

enum class caller_end { completes, hangs_up_at_more, waits_for_termination };

struct caller_run {
    caller_end how = caller_end::completes;
    std::string transcript;  // what the caller got, the telnet offers taken off
    std::string problem;     // what went wrong in the script; empty when it ran as planned
    pid_t door = -1;
    long hung_up_ms = -1;     // the real clock at the hang-up
    long door_ended_ms = -1;  // and when the door was seen gone
    std::atomic<bool> waiting{false};  // waits at the prompt for the signal
};

// "(12 left)" becomes "(N left)": a minute may turn between two visits.
std::string without_minutes(const std::string& text) {
    return std::regex_replace(text, std::regex("\\([0-9]+ left\\)"), "(N left)");
}

// Waits until the door is gone; the real clock then, or -1 after limit_ms.
long wait_for_end_of(pid_t door, long limit_ms) {
    for (long end = real_monotonic_ms() + limit_ms; real_monotonic_ms() < end; usleep(2000))
        if (!process_running(door)) return real_monotonic_ms();
    return -1;
}

int connect_loopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

// The door that serves the connection: the child named vosko of the socat
// process that holds its server side.
pid_t door_serving(int caller_fd, int port) {
    for (long end = real_monotonic_ms() + 5000; real_monotonic_ms() < end; usleep(10 * 1000)) {
        pid_t relay = holder_of_connection(local_port_of(caller_fd), port);
        std::vector<pid_t> doors = relay > 0 ? children_of(relay, "vosko") : std::vector<pid_t>{};
        if (doors.size() == 1) return doors[0];
    }
    return -1;
}

// One caller's whole visit, answering each prompt after a pause of its own.
void call(int port, int index, caller_run& run) {
    int fd = connect_loopback(port);
    if (fd < 0) {
        run.problem = "no connection";
        return;
    }
    std::string got;
    int step = 0, mores_answered = 0;
    auto say = [&](const std::string& keys) {
        usleep(useconds_t((20 + 13 * (index % 7)) * 1000));  // the caller reads before answering
        send(fd, keys.data(), keys.size(), MSG_NOSIGNAL);
    };
    bool over = false;
    for (long quiet_since = real_monotonic_ms(); !over;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char chunk[4096];
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;  // the door has ended
            got.append(chunk, size_t(n));
            quiet_since = real_monotonic_ms();
        } else if (real_monotonic_ms() - quiet_since > step_limit_ms && !run.waiting) {
            run.problem = "no prompt came at step " + std::to_string(step);
            break;
        }
        for (bool acted = true; acted && !over;) {
            acted = false;
            if (step == 0 && count_of(got, view_question) == 1) {
                run.door = door_serving(fd, port);
                say("\r");
                step = 1, acted = true;
            } else if (step == 1 && count_of(got, first_filespec) == 1) {
                say("\r");
                step = 2, acted = true;
            } else if (step == 2 && count_of(got, action_prompt) == 1) {
                say("v\r");
                step = 3, acted = true;
            } else if (step == 3 && int(count_of(got, more_prompt)) > mores_answered) {
                ++mores_answered;
                acted = true;
                if (run.how == caller_end::hangs_up_at_more && mores_answered == 2) {
                    run.hung_up_ms = real_monotonic_ms();
                    close(fd);
                    fd = -1;
                    run.door_ended_ms = wait_for_end_of(run.door, 5000);
                    over = true;
                } else {
                    say("\r");
                }
            } else if (step == 3 && count_of(got, action_prompt) == 2) {
                acted = true;
                step = 4;
                if (run.how == caller_end::waits_for_termination) run.waiting = true;
                else say("\r");
            } else if (step == 4 && count_of(got, last_filespec) == 1) {
                say("\r");
                step = 5, acted = true;
            }
        }
    }
    if (fd >= 0) close(fd);
    if (!got.starts_with(telnet_offers)) run.problem += " no telnet offers first";
    run.transcript = without_minutes(got.substr(std::min(got.size(), telnet_offers.size())));
}

// Something listens on the port, on any address (the recipe binds none).
bool listening_on(int port) {
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.ends_with(wanted)) return true;
    }
    return false;
}

bool wait_for_listener(int port) {
    for (long end = real_monotonic_ms() + step_limit_ms; real_monotonic_ms() < end; usleep(20 * 1000))
        if (listening_on(port)) return true;
    return false;
}

// The socat line of the README, with this build's program, the test's port
// and archive.
std::string socat_recipe(int port, const std::string& archive) {
    std::ifstream readme(std::string(VOSKO_SOURCE_DIR) + "/README.md");
    for (std::string line; std::getline(readme, line);) {
        if (line.find("socat TCP-LISTEN:") == std::string::npos) continue;
        line = std::regex_replace(line, std::regex("^ +"), "");
        line = std::regex_replace(line, std::regex("TCP-LISTEN:[0-9]+"), "TCP-LISTEN:" + std::to_string(port));
        line = std::regex_replace(line, std::regex("[^ ']*/vosko "), std::string(VOSKO_BINARY) + " ");
        return std::regex_replace(line, std::regex("[^ ']*/NEWS\\.ARC"), archive);
    }
    return "";
}

// A scratch folder with NEWS.ARC (sixty lines: two More prompts at the
// default page length) and a tmux server of the test's own.
class OneShell : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"tmux", "socat", "bash"})
            if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
        chmod(dir.c_str(), 0755);
        std::string news;
        for (int i = 1; i <= 60; ++i)
            news += "Line " + std::to_string(i) + " of the news, a text long enough for a few pages.\r\n";
        arc_member member;
        member.name = "NEWS.TXT";
        member.data = news;
        write_file(dir + "/NEWS.ARC", arc_entry(member) + arc_end());
        socket_path = dir + "/tmux.socket";
    }
    void TearDown() override {
        if (!socket_path.empty()) tmux("kill-server");
        remove_scratch(dir);
    }
    std::string tmux(const std::string& arguments) {
        return shell_output("tmux -S " + socket_path + " -f /dev/null " + arguments + " 2>&1");
    }
    void type(const std::string& line) {
        tmux("send-keys -t nodes -l '" + std::regex_replace(line, std::regex("'"), "'\\''") + "'");
        tmux("send-keys -t nodes Enter");
    }
    bool wait_for_file(const std::string& name) {
        for (long end = real_monotonic_ms() + step_limit_ms; real_monotonic_ms() < end; usleep(50 * 1000)) {
            struct stat info {};
            if (stat((dir + "/" + name).c_str(), &info) == 0 && info.st_size > 0) return true;
        }
        return false;
    }
    std::string dir = make_scratch();
    std::string socket_path;
};

class ManyNodes : public OneShell, public ::testing::WithParamInterface<bool> {};

TEST_P(ManyNodes, TheSocatRecipeInAShellServesTwentyCallersAtOnce) {
    bool background = GetParam();
    int port = free_loopback_port();
    std::string recipe = socat_recipe(port, dir + "/NEWS.ARC");
    ASSERT_FALSE(recipe.empty()) << "the README has a socat recipe";
    std::string reference = without_minutes(
        run_vosko_binary({"-P1", "-T30", dir + "/NEWS.ARC"}, "\r\rv\r" + std::string(12, '\r'), {}, dir).output);
    ASSERT_EQ(count_of(reference, more_prompt), 2u) << reference;

    tmux("new-session -d -s nodes -x 80 -y 25 -c " + dir + " \"env -u VOSKO_LINE bash --norc --noprofile -i\"");
    type("stty -g > modes.before");
    ASSERT_TRUE(wait_for_file("modes.before"));
    type(recipe + (background ? " &" : ""));
    ASSERT_TRUE(wait_for_listener(port)) << tmux("capture-pane -p -t nodes");

    std::vector<caller_run> runs(caller_count);
    std::vector<std::thread> callers;
    for (int i = 0; i < caller_count; ++i) {
        runs[size_t(i)].how = i % 4 == 1 ? caller_end::hangs_up_at_more
                              : i % 4 == 3 ? caller_end::waits_for_termination
                                           : caller_end::completes;
        callers.emplace_back(call, port, i, std::ref(runs[size_t(i)]));
        usleep(30 * 1000);  // the visits overlap, each a little behind the one before
    }
    // Those that wait at a prompt get SIGTERM once all of them wait there.
    for (caller_run& run : runs) {
        if (run.how != caller_end::waits_for_termination) continue;
        for (long end = real_monotonic_ms() + 2 * step_limit_ms; !run.waiting && real_monotonic_ms() < end;)
            usleep(10 * 1000);
    }
    for (caller_run& run : runs) {
        if (run.how != caller_end::waits_for_termination || !run.waiting || run.door <= 0) continue;
        run.hung_up_ms = real_monotonic_ms();
        kill(run.door, SIGTERM);
    }
    for (caller_run& run : runs)
        if (run.how == caller_end::waits_for_termination && run.hung_up_ms > 0)
            run.door_ended_ms = wait_for_end_of(run.door, 5000);
    for (std::thread& caller : callers) caller.join();

    // One door drew its screen on the shell's terminal in the foreground;
    // in the background none touched it.
    std::string pane = tmux("capture-pane -p -t nodes");
    EXPECT_EQ(pane.find(" of the news, a text long enough") != std::string::npos, !background) << pane;
    if (background) type("kill %1");
    else tmux("send-keys -t nodes C-c");
    type("stty -g > modes.after");
    ASSERT_TRUE(wait_for_file("modes.after")) << tmux("capture-pane -p -t nodes");
    EXPECT_EQ(read_whole_file(dir + "/modes.after"), read_whole_file(dir + "/modes.before"))
        << "the terminal's modes are those before";

    size_t second_more = reference.find(more_prompt, reference.find(more_prompt) + 1) + more_prompt.size();
    size_t second_action = reference.find(action_prompt, reference.find(action_prompt) + 1) + action_prompt.size();
    for (int i = 0; i < caller_count; ++i) {
        const caller_run& run = runs[size_t(i)];
        SCOPED_TRACE("caller " + std::to_string(i));
        EXPECT_EQ(run.problem, "");
        EXPECT_GT(run.door, 0) << "its door was found";
        switch (run.how) {
        case caller_end::completes:
            EXPECT_EQ(run.transcript, reference);
            break;
        case caller_end::hangs_up_at_more:
            EXPECT_EQ(run.transcript, reference.substr(0, second_more));
            break;
        case caller_end::waits_for_termination:
            EXPECT_TRUE(run.transcript.starts_with(reference.substr(0, second_action))) << run.transcript;
            break;
        }
        if (run.how == caller_end::completes) continue;
        EXPECT_GT(run.door_ended_ms, 0) << "the door ended";
        if (run.door_ended_ms > 0) {
            EXPECT_LT(run.door_ended_ms - run.hung_up_ms, end_limit_ms);
        }
    }
}

// A door with the console whose shell takes the terminal back (the door
// stopped and continued as a background job, `bg`) leaves the terminal to
// the shell: it does not take the modes again, nor read the lines typed
// there, and goes on headless until SIGTERM ends it in order.
TEST_F(OneShell, ADoorWhoseShellTakesTheTerminalBackGoesOnHeadless) {
    tmux("new-session -d -s nodes -x 80 -y 25 -c " + dir + " \"env -u VOSKO_LINE bash --norc --noprofile -i\"");
    type("stty -g > modes.before");
    ASSERT_TRUE(wait_for_file("modes.before"));
    type(std::string(VOSKO_BINARY) + " NEWS.ARC");
    pid_t shell = pid_t(std::stol(tmux("display-message -p -t nodes '#{pane_pid}'")));
    pid_t door = -1;
    for (long end = real_monotonic_ms() + step_limit_ms; door < 0 && real_monotonic_ms() < end; usleep(20 * 1000)) {
        std::vector<pid_t> doors = children_of(shell, "vosko");
        if (!doors.empty() && tmux("capture-pane -p -t nodes").find("View text files") != std::string::npos)
            door = doors[0];
    }
    ASSERT_GT(door, 0) << tmux("capture-pane -p -t nodes");
    kill(door, SIGTSTP);
    usleep(300 * 1000);
    type("bg");
    usleep(300 * 1000);
    type("stty -g > modes.during; echo typed > typed.txt");
    ASSERT_TRUE(wait_for_file("typed.txt")) << "the shell read what was typed: " << tmux("capture-pane -p -t nodes");
    EXPECT_EQ(read_whole_file(dir + "/modes.during"), read_whole_file(dir + "/modes.before"));
    EXPECT_TRUE(process_running(door)) << "the door goes on";
    long sent = real_monotonic_ms();
    kill(door, SIGTERM);
    long ended = wait_for_end_of(door, 5000);
    EXPECT_GT(ended, 0);
    EXPECT_LT(ended - sent, end_limit_ms);
    type("stty -g > modes.after");
    ASSERT_TRUE(wait_for_file("modes.after"));
    EXPECT_EQ(read_whole_file(dir + "/modes.after"), read_whole_file(dir + "/modes.before"));
}

INSTANTIATE_TEST_SUITE_P(ForegroundAndBackground, ManyNodes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& started) {
                             return started.param ? "BackgroundJob" : "Foreground";
                         });

}  // namespace
