// Visits with a real terminal client as the caller: picocom on a
// pseudo-terminal of its own, joined by a cable of two pseudo-terminals to
// the one the door opens as its serial device. What the caller sees is
// compared with the local console's copy and with pipe mode; flow control,
// Ctrl-K, a flood and hang-ups are tried as a caller would try them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/arc_builder.h"
#include "tests/support/door_process.h"
#include "tests/support/modem_pair.h"
#include "tests/support/run_program.h"

namespace {

const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string more_prompt = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";
const std::string action_prompt = "Action? ";
const std::string carrier_lost = "\r\nCarrier lost!\r\n";
constexpr char xoff = 19, ctrl_k = 11;
constexpr int long_listing_members = 6000;  // far more than the pseudo-terminals on the way hold
constexpr int long_text_lines = 6000;
constexpr int fill_ms = 300;                // time for the stalled line's buffers to fill

std::string numbered_lines(const std::string& what, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += what + " " + std::to_string(i) + "\r\n";
    return text;
}

std::string archive_of(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string bytes;
    for (const auto& [name, data] : members) {
        arc_member m;
        m.name = name;
        m.data = data;
        bytes += arc_entry(m);
    }
    return bytes + arc_end();
}

std::string member_name(int i) { return "M" + std::to_string(i) + ".TXT"; }

// The More prompt's minutes left follow the clock: runs are compared without them.
std::string without_minutes(std::string text) {
    const std::string tail = " left) ";
    for (size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
        size_t open = text.rfind('(', at);
        if (open == std::string::npos || text.find_first_not_of("0123456789-", open + 1) != at) continue;
        text.replace(open + 1, at - open - 1, "#");
        at = open + 1;
    }
    return text;
}

// The caller's transcript up to the closing banner (picocom speaks for itself after it).
std::string up_to_closing(const std::string& text) {
    size_t at = text.find(closing);
    return at == std::string::npos ? text : text.substr(0, at + closing.size());
}

termios modes_of(const std::string& path) {
    termios modes{};
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    tcgetattr(fd, &modes);
    close(fd);
    return modes;
}

// One step of a conversation: once the caller has seen `prompt` `times`
// times, it types `keys`.
struct step {
    std::string prompt;
    size_t times;
    std::string keys;
};

class PtyCaller : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("picocom")) GTEST_SKIP() << "picocom is not installed";
        dir = make_scratch();
        write_file(dir + "/T.ARC", archive_of({{"LONG.TXT", numbered_lines("Line", 40)}, {"NOTE.TXT", "A note.\r\n"}}));
        std::vector<std::pair<std::string, std::string>> many;
        for (int i = 1; i <= long_listing_members; ++i) many.push_back({member_name(i), "x"});
        write_file(dir + "/BIG.ARC", archive_of(many));
        write_file(dir + "/VIEW.ARC", archive_of({{"STORY.TXT", numbered_lines("Story line", long_text_lines)}}));
        write_file(dir + "/SMALL.ARC", archive_of({{"ONE.TXT", "One.\r\n"}}));
        connect();
    }

    void TearDown() override {
        disconnect();
        remove_scratch(dir);
    }

    // A fresh cable with picocom at the caller's end, ready for a visit.
    void connect() {
        ASSERT_TRUE(start_modem_pair(modem));
        // The door's end held open here keeps the cable up after the door has gone, for its modes.
        door_end = open(modem.door_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(door_end, 0);
        client = start_on_terminal({"picocom", modem.caller_path});
        ASSERT_TRUE(read_until(client, "Terminal ready\r\n")) << client.output;
        client.output.clear();
    }

    void disconnect() {
        hang_up();
        if (door.pid > 0) {
            kill(door.pid, SIGKILL);
            end_door(door);
        }
        door = child_io{};
        if (door_end >= 0) close(door_end);
        door_end = -1;
        stop_modem_pair(modem);
    }

    void start_visit(const std::vector<std::string>& args) {
        door_options options;
        options.args = args;
        options.env = {"VOSKO_LINE=" + modem.door_path};
        options.cwd = dir;
        door = start_door(options);
        ASSERT_GT(door.pid, 0);
    }

    void converse(const std::vector<step>& steps) {
        for (const step& s : steps) {
            ASSERT_TRUE(wait_for_text(client, s.prompt, s.times)) << "waiting for " << s.prompt << "\n"
                                                                      << client.output;
            send_bytes(client.keys_fd, s.keys);
        }
    }

    // The visit's end: the door's exit and its local copy.
    child_end visit_end() { return end_door(door); }

    // The caller goes: picocom ends, its end of the cable closes, and the door's end hangs up.
    void hang_up() {
        if (client.pid <= 0) return;
        kill(client.pid, SIGKILL);
        waitpid(client.pid, nullptr, 0);
        close(client.keys_fd);
        client.pid = -1;
    }

    std::string dir;
    modem_pair modem;
    int door_end = -1;
    child_io client;
    child_io door;
};

TEST_F(PtyCaller, AWholeVisitShowsTheCallerWhatTheLocalScreenShows) {
    termios found = modes_of(modem.door_path);
    const std::vector<step> steps = {
        {view_question, 1, "\r"},  {"filespec: (Enter)=*.*? ", 1, "LONG.TXT\r"}, {action_prompt, 1, "v\r"},
        {more_prompt, 1, "\r"},    {more_prompt, 2, "y\r"},                      {more_prompt, 3, "n\r"},
        {action_prompt, 2, "q\r"},
    };
    start_visit({"-P1", "-L10", "T"});
    converse(steps);
    ASSERT_TRUE(read_until(client, closing));
    child_end end = visit_end();
    EXPECT_EQ(end.exit_code, 0);

    std::string keys;
    for (const step& s : steps) keys += s.keys;
    program_run piped = run_vosko_binary({"-P1", "-L10", "T"}, keys, {}, dir);
    ASSERT_EQ(piped.exit_code, 0);
    EXPECT_NE(piped.output.find("Line 27\r\n"), std::string::npos) << "three pages were shown";
    EXPECT_EQ(without_minutes(up_to_closing(client.output)), without_minutes(piped.output));
    EXPECT_EQ(without_minutes(end.output), without_minutes(piped.output));
    EXPECT_TRUE(same_modes(modes_of(modem.door_path), found)) << "the line's modes are put back";
}

TEST_F(PtyCaller, XoffHoldsTheOutputAndTheNextByteReleasesItUnstored) {
    const std::string filespec_prompt = "T.ARC: View member filespec: (Enter)=*.*? ";
    start_visit({"-P1", "T"});
    ASSERT_TRUE(read_until(client, view_question));
    send_bytes(client.keys_fd, std::string(1, xoff));
    read_for(door, fill_ms);  // the XOFF passes picocom and the cable before the sysop answers
    send_bytes(door.keys_fd, "\r");  // the sysop answers at the local keyboard
    ASSERT_TRUE(wait_for_text(door, filespec_prompt)) << "the door went on";
    EXPECT_EQ(read_for(client, fill_ms), "") << "nothing reaches the held caller";
    send_bytes(client.keys_fd, "x");
    ASSERT_TRUE(read_until(client, filespec_prompt)) << "any byte lets the output go on";
    send_bytes(client.keys_fd, "NOTE.TXT\r");
    ASSERT_TRUE(read_until(client, action_prompt));
    send_bytes(client.keys_fd, "q\r");
    ASSERT_TRUE(read_until(client, closing));
    EXPECT_NE(client.output.find(filespec_prompt + "NOTE.TXT\r\n"), std::string::npos) << "the x was not stored";
    child_end end = visit_end();
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(up_to_closing(client.output), end.output);
}

TEST_F(PtyCaller, CtrlKDuringALongListingEndsItAtTheNextPageCheck) {
    start_visit({"-P1", "BIG"});
    converse({{more_prompt, 1, "ns\r"}});
    ASSERT_TRUE(read_until(client, member_name(100) + " "));
    // The caller stops reading: the door is held in the middle of the listing.
    read_for(door, fill_ms);
    send_bytes(client.keys_fd, std::string(1, ctrl_k));
    ASSERT_TRUE(read_until(client, view_question, 20000));
    send_bytes(client.keys_fd, "n\r");
    ASSERT_TRUE(read_until(client, closing));
    child_end end = visit_end();
    EXPECT_EQ(end.exit_code, 0);
    const std::string last = member_name(long_listing_members) + " ";
    for (const std::string* seen : {&client.output, &end.output}) {
        EXPECT_EQ(seen->find(last), std::string::npos) << "the listing was cut short";
        size_t question = seen->find(view_question);
        ASSERT_NE(question, std::string::npos);
        EXPECT_EQ(seen->substr(question), view_question + "n\r\n" + closing);
    }
    // Locally the listing ends with a whole line and the question follows at
    // once; the caller misses what the flush took from the ring.
    EXPECT_NE(end.output.find("1234\r\n\r\n" + view_question), std::string::npos);
    EXPECT_LT(client.output.size(), end.output.size());
}

TEST_F(PtyCaller, AFloodWhileTheDoorDoesNotReadKeeps300Bytes) {
    // The door is held in a long listing and reads nothing; the caller sends
    // an answer of 300 bytes and one more, which answers the next archive's
    // question if it is kept.
    std::string flood = "N" + std::string(298, ' ') + "\r" + "Y";
    start_visit({"-P1", "BIG", "SMALL"});
    converse({{more_prompt, 1, "ns\r"}});
    ASSERT_TRUE(read_until(client, member_name(100) + " "));
    read_for(door, fill_ms);
    send_bytes(client.keys_fd, flood);
    ASSERT_TRUE(wait_for_text(client, view_question, 2, 20000)) << "N answered the first question";
    EXPECT_EQ(read_for(client, fill_ms), "") << "the 301st byte was dropped";
    send_bytes(client.keys_fd, "n\r");
    ASSERT_TRUE(read_until(client, closing));
    EXPECT_NE(client.output.find("ONE.TXT"), std::string::npos);
    EXPECT_NE(client.output.find(member_name(long_listing_members) + " "), std::string::npos)
        << "the listing went on to its end";
    EXPECT_EQ(client.output.substr(client.output.rfind(view_question)), view_question + "n\r\n" + closing);
    EXPECT_EQ(visit_end().exit_code, 0);
}

// The caller hangs up while the door is held in a listing or a view, or
// waits at a prompt; or the board's hang-up signal comes with the line still up.
TEST_F(PtyCaller, AHangUpEndsTheVisitInOrder) {
    const std::vector<step> to_view = {
        {view_question, 1, "\r"}, {"(Enter)=*.*? ", 1, "\r"}, {action_prompt, 1, "v\r"}, {more_prompt, 1, "ns\r"}};
    struct hang_up_case {
        const char* where;
        std::vector<std::string> args;
        std::vector<step> steps;
        std::string last_seen;  // the caller hangs up once it has seen this
        bool by_signal;
        std::string tail;       // the end of the local copy, from where the caller went
    } cases[] = {
        {"in a listing", {"-P1", "BIG"}, {{more_prompt, 1, "ns\r"}}, member_name(100) + " ", false,
         "1234\r\n" + carrier_lost + "\r\n\r\n\r\nBIG.ARC\r\n" + closing},
        {"in a view", {"-P1", "-M32767", "VIEW"}, to_view, "Story line 100\r\n", false,
         "\r\n" + carrier_lost + "\r\n\r\n\r\nVIEW.ARC\r\n" + closing},
        {"at a prompt", {"-P1", "T"}, {}, view_question, false,
         view_question + carrier_lost + "\r\n\r\nT.ARC\r\n" + closing},
        {"by the hang-up signal", {"-P1", "T"}, {}, view_question, true, view_question + "\r\n\r\nT.ARC\r\n" + closing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        disconnect();
        connect();
        termios found = modes_of(modem.door_path);
        start_visit(c.args);
        converse(c.steps);
        ASSERT_TRUE(read_until(client, c.last_seen));
        read_for(door, fill_ms);  // a caller who reads nothing more holds the door back meanwhile
        if (c.by_signal) kill(door.pid, SIGHUP);
        else hang_up();
        child_end end = visit_end();
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(count_of(end.output, "Carrier lost!"), c.by_signal ? 0u : 1u);
        EXPECT_EQ(end.output.substr(end.output.size() - std::min(end.output.size(), c.tail.size())), c.tail);
        EXPECT_EQ(end.output.compare(0, client.output.size(), client.output), 0) << "the caller saw the door's text";
        if (c.by_signal) {
            ASSERT_TRUE(read_until(client, closing)) << "the line stays up to the end";
            EXPECT_EQ(up_to_closing(client.output), end.output);
            EXPECT_TRUE(same_modes(modes_of(modem.door_path), found)) << "the line's modes are put back";
        }
    }
}

}  // namespace
