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

}  // namespace
