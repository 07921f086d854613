// Visits over telnet with the real telnet client as the caller: a loopback
// listener of the test accepts it and hands the socket to the door as
// telnet:3. What the caller sees is compared with pipe mode's transcript of
// the same keys, so a negotiation byte that reached an answer, a 0xFF not
// doubled or an Enter counted twice would show.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/arc_builder.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"
#include "tests/support/telnet_caller.h"

namespace {

const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string telnet_prompt = "telnet> ";
constexpr char telnet_escape = 0x1D;  // Ctrl-]

// A command to telnet itself, between its escape and the session.
void telnet_command(child_io& client, const std::string& command) {
    send_bytes(client.keys_fd, std::string(1, telnet_escape));
    ASSERT_TRUE(wait_for_text(client, telnet_prompt, count_of(client.output, telnet_prompt) + 1));
    send_bytes(client.keys_fd, command + "\r");
}

TEST(TelnetCaller, AVisitThenTheCallerCloses) {
    if (!have_program("telnet")) GTEST_SKIP() << "telnet is not installed";
    std::string dir = make_scratch();
    arc_member note;
    note.name = "NOTE.TXT";
    note.data = "Two \xFF\xFF bytes.\r\n";
    write_file(dir + "/T.ARC", arc_entry(note) + arc_end());
    const std::vector<std::pair<std::string, std::string>> answers = {
        {view_question, "\r"}, {"(Enter)=*.*? ", "NOTE.TXT\r"}, {"Action? ", "v\r"}};
    std::string keys;
    for (const auto& a : answers) keys += a.second;
    program_run piped = run_vosko_binary({"-P1", "T"}, keys, {}, dir);

    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "Enter as CR LF" : "Enter as CR NUL");
        int port = 0;
        int listener = listen_on_loopback(port);
        ASSERT_GE(listener, 0);
        child_io client = start_telnet_caller(port);
        int connection = accept_caller(listener);
        close(listener);
        ASSERT_GE(connection, 0);
        ASSERT_GT(client.pid, 0) << "telnet connected";
        if (crlf) {
            telnet_command(client, "toggle crlf");
            ASSERT_TRUE(wait_for_text(client, "<CR><LF>.\r\n")) << client.output;
        }
        size_t start = client.output.size();

        door_options options;
        options.args = {"-P1", "T"};
        options.env = {"VOSKO_LINE=telnet:3"};
        options.cwd = dir;
        options.line_fd = connection;
        child_io door = start_door(options);
        close(connection);  // the door's now: the caller's close is the hang-up
        ASSERT_TRUE(wait_for_raw_terminal(client)) << "the door's offers put telnet in character mode";
        for (const auto& [prompt, answer] : answers) {
            ASSERT_TRUE(wait_for_text(client, prompt)) << client.output;
            send_bytes(client.keys_fd, answer);
        }
        ASSERT_TRUE(wait_for_text(client, "Action? ", 2)) << client.output;
        std::string seen = client.output.substr(start);
        telnet_command(client, "close");
        child_end end = end_door(door);
        kill(client.pid, SIGKILL);
        waitpid(client.pid, nullptr, 0);
        close(client.keys_fd);

        EXPECT_EQ(end.exit_code, 0);
        EXPECT_NE(seen.find("Two \xFF\xFF bytes.\r\n"), std::string::npos) << "every 0xFF came through";
        EXPECT_EQ(piped.output.substr(0, seen.size()), seen);
        EXPECT_EQ(end.output.substr(0, seen.size()), seen);
        // The Action? prompt's answer is the abort marker, which is no action.
        EXPECT_EQ(end.output.substr(seen.size()), "\r\nCarrier lost!\r\n [Type Q, S, or V!]\r\n\r\nT.ARC\r\n" + closing);
    }
    remove_scratch(dir);
}

}  // namespace
