// The directory listing and the view question, run through the built program.
#include <gtest/gtest.h>

#include "tests/support/arc_builder.h"
#include "tests/support/run_program.h"

namespace {

const std::string heading =
    " File Name    Length    Method   Size Now     Date      Time    CRC\r\n"
    "-----------   ------    ------   --------    ------    ------   ---\r\n";
const std::string question = "View text files in this archive: (Enter)=yes? ";
const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";

struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

// The whole visit for one archive whose view question is answered N.
std::string visit_answering_no(const std::string& listing) {
    return listing + question + "N\r\n" + closing;
}

std::string list_bytes(const std::string& archive_bytes, const std::string& keys = "N\r") {
    scratch_dir dir;
    write_file(dir.path + "/T.ARC", archive_bytes);
    program_run run = run_vosko_binary({"T"}, keys, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    return run.output;
}

const std::string one_line = "A.TXT              5    Stored          5   04-22-22  12:00:00  1234\r\n";

TEST(ArchiveListing, DamagedArchivesStopWithErrorInArchive) {
    arc_member m;
    m.data = "hello";
    std::string entry = arc_entry(m);
    std::string junk99(99, 'J'), junk100(100, 'J');
    arc_member m13 = m;
    m13.method = 13;
    arc_member negative = m;
    negative.stored_size = -5;
    negative.data = "";
    arc_member past_end = m;
    past_end.stored_size = 0x7FFFFFF0;
    struct {
        const char* what;
        std::string bytes;
        std::string listing;
    } cases[] = {
        {"only the end marker", arc_end(), "\r\n" + heading + "\r\n"},
        {"99 junk bytes before the marker", junk99 + entry + arc_end(), "\r\n" + heading + one_line + "\r\n"},
        {"100 junk bytes before the marker", junk100 + entry + arc_end(), "\r\n" + heading + "Error in archive\r\n"},
        {"method 13", arc_entry(m13) + arc_end(), "\r\n" + heading + "Error in archive\r\n"},
        {"a header cut short", entry.substr(0, 20), "\r\n" + heading + "Error in archive\r\n"},
        {"no end marker", entry, "\r\n" + heading + one_line + "Error in archive\r\n"},
        {"an empty file", "", "\r\n" + heading + "\r\n"},
        {"a negative stored size", arc_entry(negative) + entry + arc_end(), "\r\n" + heading + "Error in archive\r\n"},
        {"a size past the largest position", arc_entry(past_end) + arc_end(),
         "\r\n" + heading + "Error in archive\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(list_bytes(c.bytes), visit_answering_no(c.listing)) << c.what;
}

TEST(ArchiveListing, FieldsAndMethodNames) {
    std::string bytes;
    struct {
        uint8_t method;
        const char* name;
    } methods[] = {{1, "  Stored   "}, {3, "  Packed   "},   {4, " Squeezed  "}, {5, " crunched  "},
                   {7, " Crunched  "},  {9, " Squashed  "}, {10, "  pack10   "}, {12, "  pack12   "}};
    std::string expected = "\r\n" + heading;
    for (const auto& k : methods) {
        arc_member m;
        m.method = k.method;
        m.name = "M" + std::to_string(k.method) + ".TXT";
        m.data = "xy";
        bytes += arc_entry(m);
        std::string name = m.name + std::string(12 - m.name.size(), ' ');
        expected += name + "       2  " + k.name + "       2   04-22-22  12:00:00  1234\r\n";
    }
    arc_member odd;
    odd.name = std::string("TWELVECHARS!", 12) + "Z";  // no NUL in the first 12 bytes
    odd.date = uint16_t((20 << 9) | (13 << 5) | 31);   // year field 20, month 13, day 31
    odd.time = 0xFFFF;
    odd.crc = 0x00AF;
    odd.data = "";
    odd.uncompressed_size = 123456789;
    bytes += arc_entry(odd);
    expected += "TWELVECHARS!123456789  " + std::string("  Stored   ") + "       0   13-31-00  31:63:62  00AF\r\n";
    EXPECT_EQ(list_bytes(bytes + arc_end()), visit_answering_no(expected + "\r\n"));
}

}  // namespace
