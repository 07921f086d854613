// Whole conversations with the built program: file-spec prompts, the Action
// prompt and its answers, views of stored members.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/arc_builder.h"
#include "tests/support/door_process.h"
#include "tests/support/run_program.h"

namespace {

const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
const std::string question = "View text files in this archive: (Enter)=yes? ";
const std::string member_heading =
    "\r\n"
    " File Name    Length    Date      Time    (Enter) or (S)kip, (V)iew\r\n"
    "-----------   ------   ------    ------   -------------------------\r\n";
// The lengths in these four lines are those of the data in archive_bytes: the two README lines
// make 20 bytes with their line ends. A change to the data there has to be made here as well.
const std::string readme = "README.TXT        20  04-22-22  12:00:00  Action? ";
const std::string prog = "PROG.EXE           4  04-22-22  12:00:00  Action? ";
const std::string notes = "NOTES.DOC         10  04-22-22  12:00:00  Action? ";
const std::string none_member = "NONE               2  04-22-22  12:00:00  Action? ";

// The name T.ARC is fixed in the prompt, so this does not fit the prompts of U.ARC. The default is
// *.* at first and none after a pass has ended.
std::string filespec_prompt(const std::string& default_spec) {
    return "\r\nT.ARC: View member filespec: (Enter)=" + default_spec + "? ";
}

// The destructor removes the directory on each way out of a test, also when an ASSERT leaves it
// early.
struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

// The names and contents serve the cases: a text of two lines, a program that may not be viewed, a
// single .DOC, and a member called NONE that could be mixed up with the default answer none.
std::string archive_bytes() {
    arc_member a, b, c, d;
    a.name = "README.TXT";
    a.data = "Line one\r\nLine two\r\n";
    b.name = "PROG.EXE";
    b.data = "MZ\x90\x01";
    c.name = "NOTES.DOC";
    c.data = "Doc text\r\n";
    d.name = "NONE";
    d.data = "!\n";
    return arc_entry(a) + arc_entry(b) + arc_entry(c) + arc_entry(d) + arc_end();
}

// The transcript after the listing, for the keys given to T.ARC (then U.ARC).
std::string conversation(const std::string& keys, const std::vector<std::string>& archives = {"T"},
                         const std::string& t_bytes = archive_bytes()) {
    scratch_dir dir;
    write_file(dir.path + "/T.ARC", t_bytes);
    arc_member other;
    other.name = "OTHER.TXT";
    other.data = "x";
    // Written for each run, but the program only visits it when U is among the archives.
    write_file(dir.path + "/U.ARC", arc_entry(other) + arc_end());
    program_run run = run_vosko_binary(archives, keys, {}, dir.path);
    // Checked for each conversation, so damaged archives and odd keys must also end the program
    // normally.
    EXPECT_EQ(run.exit_code, 0);
    size_t at = run.output.find(question);
    // Begins with the echo of the answer to the view question, which is why most expected texts
    // start with a line end. Without the question the whole output is returned, so a failing
    // comparison shows what came instead.
    return at == std::string::npos ? run.output : run.output.substr(at + question.size());
}

TEST(MemberSelection, Conversations) {
    struct {
        const char* what;
        std::string keys;
        std::string expected;
    } cases[] = {
        {"Enter everywhere offers every member in archive order, then none ends it",
         "\r\r\r\r\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + readme + " [Skip]\r\n" + prog + " [Skip]\r\n" +
             notes + " [Skip]\r\n" + none_member + " [Skip]\r\n" + filespec_prompt("none") + "\r\n" + closing},
        {"Q at Action ends the pass and the selection", "\r\rQ\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + readme + "Q [Quit]\r\n" + closing},
        {"V on a program is refused and the member offered again", "\r*.EXE\rV\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "*.EXE\r\n" + member_heading + prog + "V [Not a textfile!]\r\n" + prog +
             " [Skip]\r\n" + filespec_prompt("none") + "\r\n" + closing},
        {"an answer that is no action", "\rREADME.TXT\rX\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "README.TXT\r\n" + member_heading + readme + "X [Type Q, S, or V!]\r\n" +
             readme + " [Skip]\r\n" + filespec_prompt("none") + "\r\n" + closing},
        {"a view shows the text, then the heading and the member again", "\rREAD*\rv\rs\r\r",
         "\r\n" + filespec_prompt("*.*") + "READ*\r\n" + member_heading + readme + "v [View]\r\n\r\n" +
             "Line one\r\nLine two\r\n\r\n\r\n" + member_heading + readme + "s [Skip]\r\n" + filespec_prompt("none") +
             "\r\n" + closing},
        {"stacked words answer the view question and the file-spec prompt", "Y *.DOC\r\rq\r",
         "Y *.DOC\r\n\r\n" + member_heading + notes + " [Skip]\r\n" + filespec_prompt("none") + "q\r\n" + closing},
        {"a typed none is the file-spec NONE", "\rnone\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "none\r\n" + member_heading + none_member + " [Skip]\r\n" +
             filespec_prompt("none") + "\r\n" + closing},
        {"a file-spec of 21 characters matches as its first 13", "\r*.TXTAAAAAAAAAAAAAAAA\r\r",
         "\r\n" + filespec_prompt("*.*") + "*.TXTAAAAAAAAAAAAAAAA\r\n" + filespec_prompt("none") + "\r\n" + closing},
    };
    // The keys are one answer per prompt. In the first case seven Enters go to the view question,
    // the file-spec, the four members and the final none; a prompt too many or too few would shift
    // all that follow and change the transcript.
    for (const auto& c : cases) EXPECT_EQ(conversation(c.keys), c.expected) << c.what;
}

TEST(MemberSelection, QuitCarriesOverToTheNextArchivesEmptyPass) {
    // The first two Enters answer the view question and the file-spec of T.ARC, and Q leaves it at
    // README.TXT. The next Enter and *.DOC belong to U.ARC, whose only member is OTHER.TXT.
    std::string out = conversation("\r\rQ\r\r*.DOC\r", {"T", "U"});
    // T.ARC is left with Q; U.ARC's first pass offers nothing, and since the
    // last answer is still Q its selection ends without a second prompt.
    std::string u_part = out.substr(out.rfind("U.ARC: View member filespec:"));
    EXPECT_EQ(u_part, "U.ARC: View member filespec: (Enter)=*.*? *.DOC\r\n" + closing);
}

TEST(MemberSelection, DamagedHeadersEndThePass) {
    arc_member good, negative, high, wide;
    good.name = "GOOD.TXT";
    good.data = "ok\r\n";
    negative.name = "NEG.TXT";
    // Sets the size in the header apart from the data, so that finding the next header from it
    // would lead backwards in the file.
    negative.stored_size = -40;
    high.name = "HIGH.TXT";
    // One above the highest accepted method, 9, with an otherwise sound member.
    high.method = 10;
    high.data = "abc";
    wide.name = "WIDE.TXT";
    // Only 15 below the largest signed 32-bit number, so adding it to the position behind the
    // header goes past what such a position can hold.
    wide.stored_size = 0x7FFFFFF0;
    const std::string good_line = "GOOD.TXT           4  04-22-22  12:00:00  Action? ";
    const std::string abort_line = "Abort: Invalid archive\r\n";
    struct {
        const char* what;
        std::string bytes;
        std::string keys;
        std::string expected;
    } cases[] = {
        {"a negative stored size", arc_entry(good) + arc_entry(negative) + arc_entry(good) + arc_end(), "\r\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + good_line + " [Skip]\r\n" + abort_line +
             filespec_prompt("none") + "\r\n" + closing},
        {"a negative size behind a member passed over", arc_entry(good) + arc_entry(negative) + arc_end(),
         "\rZ*\r\r", "\r\n" + filespec_prompt("*.*") + "Z*\r\n" + abort_line + filespec_prompt("none") + "\r\n" + closing},
        {"a size past the largest position", arc_entry(wide) + arc_end(), "\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + abort_line + filespec_prompt("none") + "\r\n" + closing},
        {"a method above 9", arc_entry(good) + arc_entry(high) + arc_end(), "\r\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + good_line + " [Skip]\r\n" + abort_line +
             filespec_prompt("none") + "\r\n" + closing},
        {"100 junk bytes before a marker", arc_entry(good) + std::string(100, 'J') + arc_entry(good) + arc_end(),
         "\r\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + good_line + " [Skip]\r\n" + abort_line +
             filespec_prompt("none") + "\r\n" + closing},
        {"no end marker", arc_entry(good), "\r\r\r\r",
         "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + good_line + " [Skip]\r\n" + abort_line +
             filespec_prompt("none") + "\r\n" + closing},
        {"only the end marker", arc_end(), "\r\r\r", "\r\n" + filespec_prompt("*.*") + "\r\n" + filespec_prompt("none") +
                                                          "\r\n" + closing},
    };
    // Damage ends the pass with the abort line but not the visit: the file-spec prompt comes again
    // with none, and conversation still expects exit code 0. Members in front of the damage are
    // offered first; the sound one behind it never is.
    for (const auto& c : cases) EXPECT_EQ(conversation(c.keys, {"T"}, c.bytes), c.expected) << c.what;
}

TEST(MemberSelection, OnlyAnExtensionOfExactlyExeOrComRefusesAView) {
    // The extension runs from the first '.' and is cut to four characters
    // with the dot; it is compared as stored, without case folding.
    struct {
        const char* name;
        bool viewable;
    } cases[] = {
        {"PROG.EXE", false}, {"PROG.COM", false}, {"PROG.EXEX", false}, {"prog.exe", true},
        {"PROG.EX", true},   {"A.B.EXE", true},   {"EXE", true},        {"PROG.TXT", true},
    };
    for (const auto& c : cases) {
        arc_member m;
        m.name = c.name;
        m.data = "text\r\n";
        // The first two Enters take the defaults, V asks for the view, and Q answers the Action
        // prompt that comes back after either a view or a refusal.
        std::string out = conversation("\r\rV\rQ\r", {"T"}, arc_entry(m) + arc_end());
        bool refused = out.find("V [Not a textfile!]\r\n") != std::string::npos;
        bool viewed = out.find("V [View]\r\n\r\ntext\r\n") != std::string::npos;
        // Both marks are checked, so an output with neither a view nor a refusal fails instead of
        // passing as the opposite of the other.
        EXPECT_EQ(viewed, c.viewable) << c.name << out;
        EXPECT_EQ(refused, !c.viewable) << c.name << out;
    }
}

TEST(MemberSelection, DamageFoundInAViewEndsThePassWhenTheCallerMovesOn) {
    arc_member bad, good;
    bad.name = "BAD.TXT";
    bad.method = 4;
    // The two bytes are the node count, low byte first: 0x0201 is 513. The eight x behind them
    // bring the member to the 10 bytes shown in its line.
    bad.data = std::string("\x01\x02", 2) + "xxxxxxxx";  // a squeezed tree of 513 nodes
    good.name = "GOOD.TXT";
    good.data = "ok\r\n";
    const std::string bad_line = "BAD.TXT           10  04-22-22  12:00:00  Action? ";
    // The member is offered again after the damaged view; once the caller
    // skips it the pass ends without reaching GOOD.TXT.
    EXPECT_EQ(conversation("\r\rV\rS\r\r", {"T"}, arc_entry(bad) + arc_entry(good) + arc_end()),
              "\r\n" + filespec_prompt("*.*") + "\r\n" + member_heading + bad_line + "V [View]\r\n\r\n" +
                  "Abort: Invalid archive\r\n\r\n\r\n" + member_heading + bad_line + "S [Skip]\r\n" +
                  filespec_prompt("none") + "\r\n" + closing);
}

TEST(MemberSelection, AnyBytesAtEveryPrompt) {
    // Every byte value typed at the view question, the file-spec prompt and
    // the Action prompt: the visit keeps to its prompts and ends in order.
    std::string keys;
    for (int b = 0; b < 256; ++b) {
        // Ctrl-C would end the visit and Enter would send the line too early, so both are left out
        // and each of the three prompts gets the other 254 values.
        if (b == 3 || b == 13) continue;
        keys += char(b);
    }
    std::string long_answer(300, 'A');
    std::string out = conversation(keys + "\r" + keys + "\r" + keys + "\r" + long_answer + "\r\r\r");
    // Only the end is compared, since what the prompts echo and answer to these keys is not the
    // point. conversation has already checked the exit code.
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
}

// Names are the archive maker's: their control bytes reach neither the
// caller's terminal nor the local screen, in the listing or the member lines.
TEST(MemberSelection, ControlBytesOfNamesShowAsQuestionMarks) {
    // Control bytes become one question mark each, so the width of a name does not change. The
    // high byte 0x9B is not among them and passes through as stored.
    struct {
        std::string stored;
        std::string shown;
    } names[] = {
        {"\x1B[2J.TXT", "?[2J.TXT"},      {"\x1B]0;x\x07.TXT", "?]0;x?.TXT"}, {"BS\x08.TXT", "BS?.TXT"},
        {"CR\r.TXT", "CR?.TXT"},          {"DEL\x7F\x9B\x1F.TXT", "DEL?\x9B?.TXT"},
    };
    scratch_dir dir;
    std::string bytes;
    for (const auto& n : names) {
        arc_member m;
        m.name = n.stored;
        m.data = "x";
        bytes += arc_entry(m);
    }
    write_file(dir.path + "/T.ARC", bytes + arc_end());

    int pair[2] = {-1, -1};
    // One end becomes the door's line and the other is the caller. The close-on-exec flag keeps a
    // started program from inheriting an end that is not handed to it on purpose.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door_options options;
    options.args = {"-P1", "T"};
    // Names descriptor 3 as the line, so the socket given in line_fd has to reach the door under
    // that number.
    options.env = {"VOSKO_LINE=fd:3"};
    options.cwd = dir.path;
    options.line_fd = pair[0];
    child_io door = start_door(options);
    // The door has its own copy by now. Dropping this one leaves the door as the only holder of
    // that end, so the caller can notice when it closes.
    close(pair[0]);
    child_io caller;
    caller.pid = door.pid;
    // The socket carries both directions, so one descriptor serves for sending keys and for
    // reading the output. This lets the caller use the same helpers as a door read through its own
    // output.
    caller.keys_fd = caller.output_fd = pair[1];
    // The file-spec *.* matches every name as stored; each member is skipped.
    ASSERT_TRUE(wait_for_text(caller, question)) << caller.output;
    send_bytes(caller.keys_fd, "\r");
    ASSERT_TRUE(wait_for_text(caller, "(Enter)=*.*? ")) << caller.output;
    send_bytes(caller.keys_fd, "\r");
    for (size_t offered = 1; offered <= std::size(names); ++offered) {
        // The output collected so far still has the earlier prompts, so the wait is for the
        // prompt's number in the sequence. Waiting just for the text would succeed at once and
        // send the keys too early.
        ASSERT_TRUE(wait_for_text(caller, "Action? ", offered)) << caller.output;
        send_bytes(caller.keys_fd, "\r");
    }
    ASSERT_TRUE(wait_for_text(caller, "(Enter)=none? ")) << caller.output;
    send_bytes(caller.keys_fd, "\r");
    child_end end = end_door(door);
    // The door has ended by now, but what it sent last can still be read from the socket, so the
    // caller's side is only closed after this.
    ASSERT_TRUE(wait_for_text(caller, closing)) << caller.output;
    close(pair[1]);

    EXPECT_EQ(end.exit_code, 0);
    for (const auto& [where, seen] : {std::pair{"on the line", caller.output}, std::pair{"locally", end.output}}) {
        SCOPED_TRACE(where);
        for (const auto& n : names) {
            // Names fill 12 columns: CR?.TXT has 7 characters and gets 5 spaces. A question mark
            // that was missing or doubled would move the columns behind it.
            std::string padded = n.shown + std::string(12 - n.shown.size(), ' ');
            EXPECT_NE(seen.find("\r\n" + padded + "       1    Stored          1   04-22-22"), std::string::npos)
                << n.shown << " listed";
            EXPECT_NE(seen.find("\r\n" + padded + "       1  04-22-22  12:00:00  Action?  [Skip]"), std::string::npos)
                << n.shown << " offered";
        }
        // Carriage return is not searched for because the line ends use it; for that name the
        // exact match above has to be enough.
        for (char control : {'\x1B', '\x07', '\x08', '\x7F'})
            EXPECT_EQ(seen.find(control), std::string::npos) << int(control);
    }
}

}  // namespace
