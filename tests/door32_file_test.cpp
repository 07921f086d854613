// The DOOR32.SYS reader: the three lines the door uses out of files as
// boards write them and as they go wrong, and the file read from the host.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/host/door32_file.h"
#include "tests/support/arc_builder.h"

using namespace std::string_literals;

namespace {

// Eleven lines, as a board writes them, with the given first, second and ninth.
std::string drop_file(const std::string& comm, const std::string& handle, const std::string& minutes,
                      const std::string& end = "\n") {
    // The given minutes land in the ninth place, where the parser looks for the time. The other
    // values are filler that no test checks, though their number keeps the time on its line.
    const std::string lines[] = {comm, handle, "38400", "Board 1.0", "7", "A Caller", "Caller", "20", minutes,
                                 "1",  "1"};
    std::string text;
    // The last line gets its end too, so a text without one has to be spelled out by hand, as some
    // cases below do.
    for (const std::string& line : lines) text += line + end;
    return text;
}

// A field that is missing or unusable comes back as -1, and each field is judged apart: a comm
// type of "3" gives -1 while handle 7 and 45 minutes still stand. A time too large is held at
// 32767 and not refused.
TEST(Door32File, TheLinesTheDoorUses) {
    struct parse_case {
        const char* what;
        // A std::string and not a plain pointer, so that the case with a NUL keeps the bytes after
        // it.
        std::string text;
        int comm_type, handle, minutes;
    } cases[] = {
        {"good", drop_file("2", "7", "45"), 2, 7, 45},
        {"CR LF", drop_file("1", "5", "30", "\r\n"), 1, 5, 30},
        {"local", drop_file("0", "0", "10"), 0, 0, 10},
        {"short: two lines", "1\n5\n", 1, 5, -1},
        {"short: no line end", "2", 2, -1, -1},
        {"empty", "", -1, -1, -1},
        {"blank handle", drop_file("2", "", "45"), 2, -1, 45},
        {"blanks and tabs around values", drop_file(" 1\t", "\t5 ", " 30 ", " \r\n"), 1, 5, 30},
        {"non-numeric time", drop_file("2", "7", "forty"), 2, 7, -1},
        {"negative time", drop_file("2", "7", "-5"), 2, 7, -1},
        {"time past 16 bits", drop_file("2", "7", "99999"), 2, 7, 32767},
        {"last line without its end", "2\n7\n\n\n\n\n\n\n12", 2, 7, 12},
        {"comm type out of range", drop_file("3", "7", "45"), -1, 7, 45},
        {"comm type of two digits", drop_file("12", "7", "45"), -1, 7, 45},
        {"comm type a word", drop_file("telnet", "7", "45"), -1, 7, 45},
        {"handle a word", drop_file("2", "COM1", "45"), 2, -1, 45},
        {"handle too long for a descriptor", drop_file("2", "12345678901", "45"), 2, -1, 45},
        {"a NUL in a line", drop_file("2\0"s, "7", "45"), -1, 7, 45},
        {"blank line in place of line 1", "\n7\n", -1, 7, -1},
    };
    for (const parse_case& c : cases) {
        door32_fields fields = parse_door32(c.text);
        EXPECT_EQ(fields.comm_type, c.comm_type) << c.what;
        EXPECT_EQ(fields.handle, c.handle) << c.what;
        EXPECT_EQ(fields.minutes, c.minutes) << c.what;
    }
}

// The comm type and the handle are one digit each, so a cut leaves them whole or absent. The time
// has two: a cut between them leaves "4" as a last line without its end, which reads as 4 minutes.
TEST(Door32File, AFileCutAnywhereReadsWithoutFault) {
    std::string text = drop_file("2", "7", "45", "\r\n");
    // The bound is inclusive, so both the empty text and the whole file are tried.
    for (size_t length = 0; length <= text.size(); ++length) {
        door32_fields fields = parse_door32(std::string_view(text).substr(0, length));
        EXPECT_TRUE(fields.comm_type == -1 || fields.comm_type == 2) << length;
        EXPECT_TRUE(fields.handle == -1 || fields.handle == 7) << length;
        EXPECT_TRUE(fields.minutes == -1 || fields.minutes == 4 || fields.minutes == 45) << length;
    }
}

TEST(Door32File, ReadFromTheHost) {
    std::string dir = make_scratch();
    std::string good = drop_file("2", "7", "45", "\r\n");
    write_file(dir + "/door32.sys", good);
    std::string text;
    EXPECT_TRUE(read_door32(dir + "/door32.sys", text));
    EXPECT_EQ(text, good);
    EXPECT_TRUE(read_door32(dir + "/DOOR32.SYS", text)) << "found without regard to case";
    EXPECT_EQ(text, good);

    // errno is cleared before each failing call, so that the value checked comes from that call
    // and not from an earlier one.
    errno = 0;
    EXPECT_FALSE(read_door32(dir + "/missing.sys", text));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(read_door32(dir, text)) << "a directory";
    EXPECT_EQ(errno, EINVAL);

    // A file longer than twice the limit still reads as a success, cut to exactly
    // door32_read_limit bytes. The real lines come first, so the time survives the cut.
    std::string huge = good + std::string(door32_read_limit * 2, 'x');
    write_file(dir + "/big.sys", huge);
    EXPECT_TRUE(read_door32(dir + "/big.sys", text));
    EXPECT_EQ(text.size(), size_t(door32_read_limit));
    EXPECT_EQ(parse_door32(text).minutes, 45);
    remove_scratch(dir);
}

}  // namespace
