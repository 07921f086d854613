// Inputs a board should never pass, and files that change under the door:
// each gets its defined result, never a crash or a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include <filesystem>

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "tests/support/arc_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/test_door.h"

namespace {

const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";

struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

TEST(BadInput, ADirectoryNamedAsAnArchiveIsRefusedAccess) {
    scratch_dir dir;
    std::filesystem::create_directory(dir.path + "/FILES.ARC");
    program_run run = run_vosko_binary({"FILES"}, "\r", {"RETRY_COUNT=1"}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    const std::string denied = " DOS error [ACCESS DENIED] on file [FILES.ARC] during [OPEN]\r\n";
    // The listing's open is refused (one attempt, one report, one pause);
    // nothing is listed and the view question follows.
    EXPECT_EQ(run.output, denied + "View text files in this archive: (Enter)=yes? \r\n\r\n"
                                   "FILES.ARC: View member filespec: (Enter)=*.*? \r\n" + closing);
}

TEST(BadInput, TenThousandArchivesOnOneCommandLine) {
    scratch_dir dir;
    arc_member m;
    m.data = "text\r\n";
    write_file(dir.path + "/A.ARC", arc_entry(m) + arc_end());
    std::vector<std::string> args(10000, "A");
    args[5000] = "MISSING";
    // Ctrl-C at the first question ends the visit; every later archive still
    // gets its turn, each ending at its first page check.
    program_run run = run_vosko_binary(args, "\x03", {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    size_t headings = 0;
    for (size_t at = run.output.find(" File Name "); at != std::string::npos; at = run.output.find(" File Name ", at + 1))
        ++headings;
    EXPECT_EQ(headings, 9999u);
    EXPECT_NE(run.output.find("File not found: MISSING.ARC\r\n"), std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - closing.size()), closing);
}

TEST(BadInput, AnArchiveThatShrinksWhileItIsRead) {
    start_test_door();
    arc_member a, b;
    a.name = "A.TXT";
    for (int i = 0; i < 50; ++i) a.data += std::string(59, 'a') + "\n";
    b.name = "B.TXT";
    b.data = "b";
    open_test_archive archive(arc_entry(a) + arc_entry(b) + arc_end());
    ASSERT_EQ(truncate((archive.dir + "/T.ARC").c_str(), 700), 0);
    unpack_member();
    std::string shown = door_output();
    // The lines the file still holds are shown; what it lost reads as zeros,
    // which end the view as non-text.
    std::string line = std::string(59, 'a') + "\r\n";
    std::string lines;
    for (int i = 0; i < 11; ++i) lines += line;
    EXPECT_EQ(shown.substr(0, lines.size()), lines) << shown;
    EXPECT_NE(shown.find("\r\nThis is not a text file!\r\n"), std::string::npos) << shown;
    EXPECT_LT(shown.size(), size_t(1000));
    file_position += current_header.stored_size;
    EXPECT_FALSE(next_member_header());
}

// The member loop's reader over damaged and cut-short archives: each header
// it gives (name, stored size, uncompressed size, time), then what it showed.
// A header cut short by the file's end is given as read, the bytes the file
// no longer held keeping the previous header's fields; the pass then ends.
TEST(BadInput, HeadersTheMemberLoopReads) {
    arc_member a, b, c;
    a.name = "A.TXT";
    a.data = "aaaa";
    a.uncompressed_size = 1000;
    a.time = 0x1111;
    b.method = 1;
    b.name = "B.TXT";
    b.data = "bb";
    b.time = 0x2222;
    c.name = "C.TXT";
    c.data = "";
    c.time = 0x3333;
    c.uncompressed_size = 77;
    // Marker, method, name, stored size and date: the time and what follows are gone.
    std::string c_cut = arc_entry(c).substr(0, 21);
    struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> headers;  // name, stored size, uncompressed size, time
        std::string shown;
    } cases[] = {
        {"99 junk bytes before a marker", arc_entry(a) + std::string(99, 'J') + arc_entry(c) + arc_end(),
         {"A.TXT 4 1000 1111", "C.TXT 0 77 3333"}, ""},
        {"a cut header after a full one", arc_entry(a) + c_cut,
         {"A.TXT 4 1000 1111", "C.TXT 0 1000 1111"}, ""},
        {"a cut header after a method 1 one keeps its size as the uncompressed size",
         arc_entry(a) + arc_entry(b) + c_cut,
         {"A.TXT 4 1000 1111", "B.TXT 2 2 2222", "C.TXT 0 2 2222"}, ""},
    };
    for (const auto& k : cases) {
        start_test_door();
        scratch_dir dir;
        write_file(dir.path + "/T.ARC", k.bytes);
        open_archive(dir.path + "/T.ARC");
        std::vector<std::string> headers;
        while (next_member_header()) {
            char time[5];
            std::snprintf(time, sizeof time, "%04X", current_header.time);
            headers.push_back(std::string(member_name_text(current_header.name).view()) + " " +
                              std::to_string(current_header.stored_size) + " " +
                              std::to_string(current_header.uncompressed_size) + " " + time);
            file_position += current_header.stored_size;
        }
        close_archive();
        EXPECT_EQ(headers, k.headers) << k.what;
        EXPECT_EQ(door_output(), k.shown) << k.what;
    }
}

// An archive on a sparse file just over 2 GiB: the bytes of head at its
// start, those of tail at tail_at, zeros between.
void write_sparse_archive(const std::string& path, const std::string& head, int64_t tail_at, const std::string& tail) {
    write_file(path, head);
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(tail_at)), ssize_t(tail.size()));
    close(fd);
}

// One stored member whose data ends at the largest position a 32-bit count
// can hold; the next header stands there and is read across that limit.
TEST(BadInput, AHeaderReadAcrossTheTwoGigabyteLimitIsDamage) {
    scratch_dir dir;
    arc_member big;
    big.stored_size = INT32_MAX - 29;
    big.data = "";
    arc_member next;
    next.name = "NEXT.TXT";
    next.data = "x";
    std::string path = dir.path + "/BIG.ARC";
    write_sparse_archive(path, arc_entry(big), INT32_MAX, arc_entry(next) + arc_end());
    start_test_door();
    open_archive(path);
    ASSERT_TRUE(next_member_header());
    EXPECT_EQ(current_header.stored_size, INT32_MAX - 29);
    file_position += current_header.stored_size;
    EXPECT_FALSE(next_member_header());
    EXPECT_EQ(door_output(), "Abort: Invalid archive\r\n");
    close_archive();
}

// A squeezed member of the largest size: refused as non-text, its rest is
// skipped, and the skip (2 + 4 x N bytes past the data) stops at the limit.
TEST(BadInput, ASqueezedMemberEndingAtTheLimitIsSkippedThere) {
    scratch_dir dir;
    arc_member squeezed;
    squeezed.method = 4;
    squeezed.stored_size = INT32_MAX - 29;
    squeezed.data = std::string("\x01\x00\xFF\xFF\xFF\xFF", 6);  // one node: every bit codes byte 0
    std::string path = dir.path + "/BIG.ARC";
    write_sparse_archive(path, arc_entry(squeezed), INT32_MAX, arc_end());
    start_test_door();
    open_archive(path);
    ASSERT_TRUE(next_member_header());
    int32_t data_start = file_position;
    unpack_member();
    EXPECT_EQ(door_output(), "\r\nThis is not a text file!\r\n\r\n");
    EXPECT_EQ(file_position, data_start);
    EXPECT_FALSE(archive_stopped);
    close_archive();
}

}  // namespace
