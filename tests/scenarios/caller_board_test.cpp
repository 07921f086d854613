// Visits as Linux boards start doors, each with a real caller: a board's
// stdio door on a pseudo-terminal that is also the door's controlling
// terminal (as a board forks it, or getty runs a serial line), a socket on
// descriptors 0 and 1 from socat EXEC or systemd-socket-activate --inetd
// (inetd's way), a socket passed as descriptor 3 to a door whose standard
// input is /dev/null (a board's service), and DOOR32.SYS drop files. In
// every way the caller's transcript is pipe mode's for the same keys (so no
// byte of the local console reached the line, and every key was echoed
// once), the flags of the descriptors the board shares are left alone, and
// the caller's hang-up ends the door with exit 0 within 2 seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/host_terminal_io.h"
#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/telnet_caller.h"

namespace {

const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string action_prompt = "Action? ";
const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
// A note with code page 437 bytes: e acute, a box line, a full block, a shade, 0xFF.
const std::string note_line = "Caf\x82 \xB3\xDB\xB0 \xFF end";
const std::string note_line_utf8 = "Caf\xC3\xA9 \xE2\x94\x82\xE2\x96\x88\xE2\x96\x91 \xC2\xA0 end";
constexpr long hang_up_limit_ms = 2000;
constexpr long service_limit_ms = 20000;  // a service's door still running then is hung
constexpr int status_poll_ms = 10;

// The caller's answers: view the note, then hang up at the next Action?.
struct answer {
    std::string prompt;
    std::string keys;
};
const answer answers[] = {{view_question, "\r"}, {"(Enter)=*.*? ", "NOTE.TXT\r"}, {action_prompt, "v\r"}};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text up to and with the second Action?, where the caller hangs up.
std::string up_to_hang_up(const std::string& text) {
    size_t first = text.find(action_prompt);
    size_t second = first == std::string::npos ? first : text.find(action_prompt, first + 1);
    return second == std::string::npos ? text : text.substr(0, second + action_prompt.size());
}

// A pseudo-terminal made here, as a board makes one for a door.
struct board_pty {
    int master = -1, slave = -1;
    std::string path;
    board_pty() {
        char name[128] = {};
        openpty(&master, &slave, name, nullptr, nullptr);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = name;
    }
    ~board_pty() {
        if (master >= 0) close(master);
        close(slave);
    }
    void hang_up() {
        close(master);
        master = -1;
    }
};

// A service that listens for callers and starts a door for each (socat,
// systemd-socket-activate), in a session of its own as a daemon has it.
pid_t start_service(const std::vector<std::string>& argv_text, const std::vector<std::string>& env,
                    const std::string& dir) {
    std::vector<std::string> texts = argv_text, env_text = merged_environment(env);
    std::vector<char*> argv, envp;
    for (auto& t : texts) argv.push_back(t.data());
    for (auto& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    std::string log = dir + "/service.log";
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setsid();
        int null_fd = open("/dev/null", O_RDONLY);
        int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null_fd, STDIN_FILENO);
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        close_range(STDERR_FILENO + 1, ~0u, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void stop_service(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

bool wait_for_listener(int port) {
    for (long end = real_monotonic_ms() + service_limit_ms; real_monotonic_ms() < end; usleep(status_poll_ms * 1000))
        if (listening_on_loopback(port)) return true;
    return false;
}

// A wrapper the services start the door through: it runs the door with the
// descriptors it was given and records its exit code in door.status. A
// service that ends may signal its child (socat does): the wrapper waits for
// the door whatever comes, and the door gets the signals' defaults.
const std::string door_wrapper =
    "#!/bin/sh\ntrap : HUP INT TERM\n\"$@\"\necho $? > door.status.new && mv door.status.new door.status\n";

class BoardDoor : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch();
        arc_member note;
        note.name = "NOTE.TXT";
        note.data = "A note.\r\n" + note_line + "\r\n";
        write_file(dir + "/T.ARC", arc_entry(note) + arc_end());
        std::string keys;
        for (const answer& a : answers) keys += a.keys;
        program_run piped = run_vosko_binary({"-P1", "T"}, keys, {}, dir);
        expected = up_to_hang_up(piped.output);
        ASSERT_NE(expected.find(note_line), std::string::npos) << piped.output;
        ASSERT_EQ(count_of(expected, action_prompt), 2u);
    }

    void TearDown() override {
        hang_up_telnet(client);
        if (door.pid > 0) end_door(door);
        stop_service(service);
        remove_scratch(dir);
    }

    std::string caller_sees(bool utf8) const { return utf8 ? replaced(expected, note_line, note_line_utf8) : expected; }

    // The caller answers as pipe mode's keys did, up to the second Action?.
    void converse(child_io& caller, const std::string& before = "") {
        for (const answer& a : answers) {
            ASSERT_TRUE(wait_for_text(caller, a.prompt)) << "waiting for " << a.prompt << "\n" << caller.output;
            send_bytes(caller.keys_fd, a.keys);
        }
        ASSERT_TRUE(wait_for_text(caller, before + action_prompt, 2)) << caller.output;
    }

    // The door on the caller's pty, as its standard input and output and its
    // controlling terminal, with VOSKO_LINE set as given; the caller speaks
    // through the pty's master.
    child_io start_on_pty(const board_pty& line, const std::string& setting) {
        door_options options;
        options.args = {"-P1", "T"};
        options.env = {"VOSKO_LINE=" + setting};
        options.cwd = dir;
        options.stdio_fd = line.slave;
        options.terminal = line.path;
        door = start_door(options);
        child_io caller;
        caller.keys_fd = caller.output_fd = line.master;
        return caller;
    }

    void call_by_telnet(int port) {
        client = start_telnet_caller(port);
        ASSERT_GT(client.pid, 0) << "telnet connected";
    }

    void converse_by_telnet() {
        ASSERT_TRUE(wait_for_raw_terminal(client)) << "the door's offers put telnet in character mode";
        converse(client);
    }

    // The door started here ends after the hang-up: exit 0, in time.
    child_end door_ends_after_hang_up() {
        long hung_up = real_monotonic_ms();
        child_end end = end_door(door);
        EXPECT_LT(real_monotonic_ms() - hung_up, hang_up_limit_ms) << "the hang-up ends the door at once";
        EXPECT_EQ(end.exit_code, 0);
        return end;
    }

    // A service's door ends after the hang-up: its wrapper records exit 0 in time.
    void service_door_ends_after_hang_up() {
        long hung_up = real_monotonic_ms();
        std::string status_path = dir + "/door.status";
        while (access(status_path.c_str(), F_OK) != 0 && real_monotonic_ms() - hung_up < service_limit_ms)
            usleep(status_poll_ms * 1000);
        EXPECT_LT(real_monotonic_ms() - hung_up, hang_up_limit_ms) << "the hang-up ends the door at once";
        EXPECT_EQ(read_whole_file(status_path), "0\n") << read_whole_file(dir + "/service.log");
    }

    void write_drop_file(int comm_type, int handle) {
        write_file(dir + "/door32.sys", std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
                                            "\r\n38400\r\nBoard 1.0\r\n7\r\nA Caller\r\nCaller\r\n20\r\n30\r\n1\r\n1\r\n");
    }

    std::string dir;
    std::string expected;  // pipe mode's transcript up to the hang-up
    child_io client;       // the telnet client
    child_io door;         // a door started by the test
    pid_t service = -1;    // a service started by the test
};

bool shares_nonblocking(int fd) { return fcntl(fd, F_GETFL) & O_NONBLOCK; }

// The caller's pty is the door's standard input and output and its
// controlling terminal; each form of VOSKO_LINE that names it serves the
// caller with a headless console.
TEST_F(BoardDoor, StdioDoorOnAPtyThatIsTheControllingTerminal) {
    for (std::string setting : {"stdio", "fd:0", "path"}) {
        SCOPED_TRACE(setting);
        board_pty line;
        child_io caller = start_on_pty(line, setting == "path" ? line.path : setting);
        converse(caller);
        termios raw{};
        tcgetattr(line.slave, &raw);
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO)) << "the line is raw while the door runs";
        EXPECT_EQ(raw.c_cc[VMIN], 0);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
        EXPECT_FALSE(shares_nonblocking(line.slave)) << "the board's open file keeps its flags";
        EXPECT_EQ(caller.output, caller_sees(false));
        line.hang_up();
        child_end end = door_ends_after_hang_up();
        EXPECT_EQ(end.output, "") << "nothing else on standard output";
    }
}

// The modes of the caller's pty come back when the visit ends in order.
TEST_F(BoardDoor, StdioDoorPutsThePtyBackAtTheEnd) {
    board_pty line;
    termios found{};
    tcgetattr(line.slave, &found);
    child_io caller = start_on_pty(line, "stdio");
    converse(caller);
    send_bytes(line.master, "q\r");
    ASSERT_TRUE(wait_for_text(caller, closing)) << caller.output;
    child_end end = end_door(door);
    EXPECT_EQ(end.exit_code, 0);
    termios after{};
    tcgetattr(line.slave, &after);
    EXPECT_TRUE(same_modes(after, found));
}

TEST_F(BoardDoor, SocatExecWithTelnetOnDescriptor0) {
    for (const char* tool : {"socat", "telnet"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    write_file(dir + "/door.sh", door_wrapper);
    int port = free_loopback_port();
    std::string door_command = "/bin/sh door.sh " VOSKO_BINARY " -P1 T";
    service = start_service({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                             "EXEC:" + door_command},
                            {"VOSKO_LINE=telnet:0", "VOSKO_CALLER_CHARSET"}, dir);
    ASSERT_TRUE(wait_for_listener(port)) << read_whole_file(dir + "/service.log");
    call_by_telnet(port);
    converse_by_telnet();
    EXPECT_EQ(telnet_session(client), caller_sees(false));
    hang_up_telnet(client);
    service_door_ends_after_hang_up();
}

TEST_F(BoardDoor, SystemdSocketActivateInetdWithTelnetOnDescriptor0) {
    for (const char* tool : {"systemd-socket-activate", "telnet"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    write_file(dir + "/door.sh", door_wrapper);
    int port = free_loopback_port();
    service = start_service({"systemd-socket-activate", "--listen=127.0.0.1:" + std::to_string(port), "--accept",
                             "--inetd", "--setenv=VOSKO_LINE=telnet:0", "/bin/sh", "door.sh", VOSKO_BINARY, "-P1",
                             "T"},
                            {"VOSKO_LINE", "VOSKO_CALLER_CHARSET"}, dir);
    ASSERT_TRUE(wait_for_listener(port)) << read_whole_file(dir + "/service.log");
    call_by_telnet(port);
    converse_by_telnet();
    EXPECT_EQ(telnet_session(client), caller_sees(false));
    hang_up_telnet(client);
    service_door_ends_after_hang_up();
}

// The board passes the caller's socket (telnet:3) or a drop file naming it
// (comm type 2), and runs the door with standard input /dev/null: the end of
// the local keys is not the end of the visit. The caller's terminal reads
// UTF-8; the local copy keeps the bytes.
TEST_F(BoardDoor, PassedSocketWithStandardInputDevNull) {
    if (!have_program("telnet")) GTEST_SKIP() << "telnet is not installed";
    for (bool drop_file : {false, true}) {
        SCOPED_TRACE(drop_file ? "door32, comm type 2" : "telnet:3");
        int port = 0;
        int listener = listen_on_loopback(port);
        ASSERT_GE(listener, 0);
        call_by_telnet(port);
        int connection = accept_caller(listener);
        close(listener);
        ASSERT_GE(connection, 0);
        if (drop_file) write_drop_file(2, 3);
        door_options options;
        options.args = {"-P1", "T"};
        options.env = {drop_file ? "VOSKO_LINE=door32:" + dir + "/door32.sys" : "VOSKO_LINE=telnet:3",
                       "VOSKO_CALLER_CHARSET=utf-8"};
        options.cwd = dir;
        options.line_fd = connection;
        options.stdin_path = "/dev/null";
        door = start_door(options);
        converse_by_telnet();
        EXPECT_FALSE(shares_nonblocking(connection)) << "the board's socket keeps its flags";
        close(connection);
        EXPECT_EQ(telnet_session(client), caller_sees(true));
        hang_up_telnet(client);
        child_end end = door_ends_after_hang_up();
        EXPECT_EQ(up_to_hang_up(end.output), expected) << "the local copy, bytes as they are";
    }
}

// A service may start the door with standard input closed: the archive the
// door opens must not become its keys. A More prompt in the listing waits
// while the archive is open.
TEST_F(BoardDoor, PassedSocketWithStandardInputClosed) {
    const std::vector<std::string> args = {"-P1", "-L2", "T"};
    const std::string keys = "\rn\r";
    program_run piped = run_vosko_binary(args, keys, {}, dir);
    ASSERT_NE(piped.output.find("More:"), std::string::npos);
    int pair[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door_options options;
    options.args = args;
    options.env = {"VOSKO_LINE=fd:3"};
    options.cwd = dir;
    options.line_fd = pair[0];
    options.stdin_path = closed_stdin;
    door = start_door(options);
    close(pair[0]);
    child_io caller;
    caller.keys_fd = caller.output_fd = pair[1];
    ASSERT_TRUE(wait_for_text(caller, "More:")) << caller.output;
    send_bytes(pair[1], "\r");
    ASSERT_TRUE(wait_for_text(caller, view_question)) << caller.output;
    send_bytes(pair[1], "n\r");
    ASSERT_TRUE(wait_for_text(caller, closing)) << caller.output;
    close(pair[1]);
    child_end end = end_door(door);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(caller.output, piped.output);
    EXPECT_EQ(end.output, piped.output);
}

// A drop file of comm type 1: the handle is the caller's tty.
TEST_F(BoardDoor, DropFileWithATtyHandle) {
    board_pty line;
    write_drop_file(1, 3);
    door_options options;
    options.args = {"-P1", "T"};
    options.env = {"VOSKO_LINE=door32:" + dir + "/DOOR32.SYS"};  // found without regard to case
    options.cwd = dir;
    options.line_fd = line.slave;
    options.stdin_path = "/dev/null";
    door = start_door(options);
    child_io caller;
    caller.keys_fd = caller.output_fd = line.master;
    converse(caller);
    EXPECT_FALSE(shares_nonblocking(line.slave)) << "the board's open file keeps its flags";
    EXPECT_EQ(caller.output, caller_sees(false));
    line.hang_up();
    child_end end = door_ends_after_hang_up();
    EXPECT_EQ(up_to_hang_up(end.output), expected);
}

// Comm type 0 is a local visit even with -P: the handle is never touched,
// and line 9's minutes are the time limit until a -T.
TEST_F(BoardDoor, DropFileOfALocalVisit) {
    board_pty line;
    std::string keys;
    for (const answer& a : answers) keys += a.keys;
    struct local_case {
        const char* what;
        std::string minutes;  // line 9
        std::vector<std::string> args;
        bool time_left;
    } cases[] = {
        {"minutes left", "30", {"-P1", "T"}, true},
        {"no minutes left", "0", {"-P1", "T"}, false},
        {"-T after the drop file's minutes", "0", {"-P1", "-T5", "T"}, true},
    };
    for (const local_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir + "/door32.sys", "0\n3\n0\nBoard\n1\nA Caller\nCaller\n20\n" + c.minutes + "\n1\n1\n");
        door_options options;
        options.args = c.args;
        options.env = {"VOSKO_LINE=door32:" + dir + "/door32.sys"};
        options.cwd = dir;
        options.line_fd = line.slave;
        door = start_door(options);
        send_bytes(door.keys_fd, keys);
        close(door.keys_fd);
        door.keys_fd = -1;
        child_end end = end_door(door);
        EXPECT_EQ(end.exit_code, 0);
        if (c.time_left) {
            EXPECT_EQ(up_to_hang_up(end.output), expected);
        } else {
            EXPECT_NE(end.output.find("\r\nTime limit exceeded!\r\n"), std::string::npos) << end.output;
            EXPECT_EQ(end.output.find(note_line), std::string::npos) << "the visit ended before the view";
        }
        char byte = 0;
        fcntl(line.master, F_SETFL, O_NONBLOCK);
        EXPECT_EQ(read(line.master, &byte, 1), -1) << "nothing reached the handle";
    }
}

}  // namespace
