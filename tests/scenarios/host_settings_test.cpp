// Host settings that cannot be used, run with the built program: each is a
// notice on the local screen and on standard error, and the visit goes on
// locally (or with the bytes as they are); and a caller's line with no port
// open is reported, and the end of the local keys then ends the visit.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/arc_builder.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"

namespace {

const std::string listing_start = "\r\n File Name";
const std::string not_served = "No port is open (-P before the first archive): the caller is not served";

std::string eleven_lines(const std::string& comm, const std::string& handle, const std::string& minutes) {
    return comm + "\n" + handle + "\n38400\nBoard\n1\nA Caller\nCaller\n20\n" + minutes + "\n1\n1\n";
}

std::string line_notice(const std::string& setting, const std::string& why) {
    return "VOSKO_LINE=" + setting + " names no line the door can use (" + why + "); the visit is local";
}

// A scratch folder with T.ARC, one short note.
struct note_archive {
    std::string dir = make_scratch();
    note_archive() {
        arc_member note;
        note.name = "NOTE.TXT";
        note.data = "A note.\r\n";
        write_file(dir + "/T.ARC", arc_entry(note) + arc_end());
    }
    ~note_archive() { remove_scratch(dir); }
};

TEST(HostSettings, WhatCannotBeUsedIsANoticeAndTheVisitGoesOnLocally) {
    note_archive archive;
    const std::string& dir = archive.dir;
    const std::string drop = dir + "/door32.sys";
    struct settings_case {
        const char* what;
        std::string file;  // the drop file's text, or "" for none
        std::vector<std::string> env;
        std::vector<std::string> notices;
    } cases[] = {
        {"missing drop file", "", {"VOSKO_LINE=door32:" + dir + "/gone.sys"},
         {"Drop file " + dir + "/gone.sys: No such file or directory; the visit is local"}},
        {"drop file a directory", "", {"VOSKO_LINE=door32:" + dir},
         {"Drop file " + dir + ": not a file; the visit is local"}},
        {"bad comm type", eleven_lines("4", "3", "30"), {"VOSKO_LINE=door32:" + drop},
         {"Drop file " + drop + ": line 1 is not a comm type 0, 1 or 2; the visit is local"}},
        {"blank handle", eleven_lines("2", "", "30"), {"VOSKO_LINE=door32:" + drop},
         {"Drop file " + drop + ": line 2 is not a handle number; the visit is local"}},
        {"handle not open", eleven_lines("2", "9", "30"), {"VOSKO_LINE=door32:" + drop},
         {"Drop file " + drop + ": handle 9 of line 2 is not open; the visit is local"}},
        // Standard error is a regular file here.
        {"serial handle a regular file", eleven_lines("1", "2", "30"), {"VOSKO_LINE=door32:" + drop},
         {"Drop file " + drop + ": handle 2 of line 2 is not a tty; the visit is local"}},
        {"telnet handle a pipe", eleven_lines("2", "0", "30"), {"VOSKO_LINE=door32:" + drop},
         {"Drop file " + drop + ": handle 0 of line 2 is not a socket; the visit is local"}},
        {"no minutes and a bad comm type", "x\n3\n", {"VOSKO_LINE=door32:" + drop},
         {"Drop file " + drop + ": line 1 is not a comm type 0, 1 or 2; the visit is local",
          "Drop file " + drop + ": line 9 holds no minutes left; the time limit is -T's, else 10 minutes"}},
        {"unknown caller charset", "", {"VOSKO_CALLER_CHARSET=latin-1\x1b[2J"},
         {"VOSKO_CALLER_CHARSET=latin-1?[2J is not known (utf-8 is): the caller gets the bytes as they are"}},
        {"descriptor not open", "", {"VOSKO_LINE=fd:99"}, {line_notice("fd:99", "descriptor 99 is not open")}},
        {"negative descriptor", "", {"VOSKO_LINE=fd:-1"}, {line_notice("fd:-1", "not a descriptor number")}},
        {"descriptor not a number", "", {"VOSKO_LINE=fd:abc"}, {line_notice("fd:abc", "not a descriptor number")}},
        {"telnet with no descriptor", "", {"VOSKO_LINE=telnet:"}, {line_notice("telnet:", "not a descriptor number")}},
        {"a regular file", "", {"VOSKO_LINE=" + dir + "/T.ARC"}, {line_notice(dir + "/T.ARC", "not a tty")}},
        {"/dev/null", "", {"VOSKO_LINE=/dev/null"}, {line_notice("/dev/null", "not a tty")}},
        {"a missing path", "", {"VOSKO_LINE=" + dir + "/ttyS9"},
         {line_notice(dir + "/ttyS9", "No such file or directory")}},
        {"a directory", "", {"VOSKO_LINE=" + dir}, {line_notice(dir, "Is a directory")}},
    };
    program_run plain = run_vosko_binary({"-P1", "T"}, "n\r", {}, dir);
    ASSERT_EQ(plain.output.substr(0, listing_start.size()), listing_start);
    ASSERT_EQ(plain.errors, "");
    for (const settings_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) write_file(drop, c.file);
        program_run run = run_vosko_binary({"-P1", "T"}, "n\r", c.env, dir);
        std::string shown, errors;
        for (const std::string& notice : c.notices) {
            shown += notice + "\r\n";
            errors += "vosko: " + notice + "\n";
        }
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, shown + plain.output) << "the notices first, then the local visit";
        EXPECT_EQ(run.errors, errors);
    }
}

// The board wires the caller's socket but gives no -P (or one that cannot
// be used): the sysop is told at the first archive, and the end of the
// local keys (/dev/null) ends the visit with Ctrl-C.
TEST(HostSettings, ACallersLineWithNoPortOpen) {
    note_archive archive;
    const std::string& dir = archive.dir;
    program_run piped = run_vosko_binary({"T"}, "", {}, dir);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"T"}, {"-P9", "T"}, {"-P0", "T"}}) {
        SCOPED_TRACE(args.front());
        int pair[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        door_options options;
        options.args = args;
        options.env = {"VOSKO_LINE=fd:3"};
        options.cwd = dir;
        options.line_fd = pair[0];
        options.stdin_path = "/dev/null";
        child_io door = start_door(options);
        close(pair[0]);
        child_end end = end_door(door);
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(end.output, not_served + "\r\n" + piped.output);
        char byte = 0;
        EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), 0) << "the caller got nothing, and the door has gone";
        close(pair[1]);
    }
}

// No port open and the local keys still open (a board's service with a
// keyboard nobody uses): the door still watches the caller's line, and the
// caller's hang-up ends the visit within 1.3 s, with no "Carrier lost!";
// what the caller typed meanwhile was never a key. On a socket passed as
// descriptor 3 the local transcript shows it; on descriptors 0 and 1
// (inetd's way) the console is headless, so only the end is timed.
TEST(HostSettings, TheCallersHangUpEndsADoorWithNoPortOpen) {
    note_archive archive;
    constexpr long hang_up_limit_ms = 1300;
    const std::string view_question = "View text files in this archive: (Enter)=yes? ";
    struct {
        const char* setting;
        bool on_standard_descriptors;
    } cases[] = {{"fd:3", false}, {"telnet:3", false}, {"telnet:0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        int pair[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        door_options options;
        options.args = {"T"};
        options.env = {std::string("VOSKO_LINE=") + c.setting};
        options.cwd = archive.dir;
        if (c.on_standard_descriptors) options.stdio_fd = pair[0];
        else options.line_fd = pair[0];
        child_io door = start_door(options);
        close(pair[0]);
        if (!c.on_standard_descriptors) ASSERT_TRUE(wait_for_text(door, view_question));
        else usleep(300 * 1000);
        send_bytes(pair[1], "\rNOTE.TXT\rv\r");  // keys for nobody
        usleep(200 * 1000);
        long hung_up = real_monotonic_ms();
        close(pair[1]);
        child_end end = end_door(door);
        long took = real_monotonic_ms() - hung_up;
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_LT(took, hang_up_limit_ms) << "ended " << took << " ms after the hang-up";
        if (c.on_standard_descriptors) continue;
        EXPECT_EQ(end.output.find("View member filespec"), std::string::npos) << "the caller's keys were taken";
        EXPECT_EQ(end.output.find("Carrier lost!"), std::string::npos);
        EXPECT_NE(end.output.find(view_question + "\r\n"), std::string::npos) << end.output;
        EXPECT_TRUE(end.output.ends_with("Vosko:  Merrowin v3.0 of 04-22-90\r\n")) << end.output;
    }
}

}  // namespace
