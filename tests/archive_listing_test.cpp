// The directory listing and the view question, run through the built program,
// and one archive's turn in this process: the free-memory check before viewing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/dos/dos_memory.h"
#include "tests/support/arc_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/test_door.h"
#include "viewer/archive_listing.h"

namespace {

const std::string heading =
    " File Name    Length    Method   Size Now     Date      Time    CRC\r\n"
    "-----------   ------    ------   --------    ------    ------   ---\r\n";
const std::string question = "View text files in this archive: (Enter)=yes? ";
const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";

// Makes its directory when constructed and removes it when destroyed, so a test that returns early
// from a failed ASSERT still leaves nothing behind.
struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

// The whole visit for one archive whose view question is answered N.
std::string visit_answering_no(const std::string& listing) {
    // The comparison takes in the whole transcript from first byte to last, so a stray blank line
    // or message anywhere fails the test. The N is the echo of the typed answer.
    return listing + question + "N\r\n" + closing;
}

// Each call runs the built program in a fresh directory holding T.ARC, named on the command line
// without its extension. The exit code is checked with EXPECT, so the output still comes back for
// the caller to compare.
std::string list_bytes(const std::string& archive_bytes, const std::string& keys = "N\r") {
    scratch_dir dir;
    write_file(dir.path + "/T.ARC", archive_bytes);
    program_run run = run_vosko_binary({"T"}, keys, {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    return run.output;
}

// The row of a member whose data is "hello". The check value 1234 is the header's own field shown
// as it stands: the tests below get the same 1234 for other data.
const std::string one_line = "A.TXT              5    Stored          5   04-22-22  12:00:00  1234\r\n";

// An orderly end gives a blank line after the rows, a damaged one "Error in archive". Rows already
// listed stay, as the case without an end marker shows.
TEST(ArchiveListing, DamagedArchivesStopWithErrorInArchive) {
    arc_member m;
    m.data = "hello";
    std::string entry = arc_entry(m);
    std::string junk99(99, 'J'), junk100(100, 'J');
    arc_member m13 = m;
    // One above the highest method number that the next test expects to be listed, which is 12.
    m13.method = 13;
    arc_member negative = m;
    // A good entry follows this one in the archive and must not be listed: the listing stops at
    // the negative size and does not look for a later marker.
    negative.stored_size = -5;
    negative.data = "";
    arc_member past_end = m;
    // 7FFFFFF0h is 2147483632. Added to the 29 bytes of the header it gives 2147483661, past
    // 2147483647, the largest signed 32-bit position.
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
        {"a method 1 header cut short", std::string("\x1A\x01OLD.TXT\0\0\0\0\0\0\0\0\0\0\0\0\0", 22),
         "\r\n" + heading + "Error in archive\r\n"},
        {"no end marker", entry, "\r\n" + heading + one_line + "Error in archive\r\n"},
        {"an empty file", "", "\r\n" + heading + "\r\n"},
        {"a negative stored size", arc_entry(negative) + entry + arc_end(), "\r\n" + heading + "Error in archive\r\n"},
        {"a size past the largest position", arc_entry(past_end) + arc_end(),
         "\r\n" + heading + "Error in archive\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(list_bytes(c.bytes), visit_answering_no(c.listing)) << c.what;
}

// The method column is 11 characters wide with the name's blanks included. Methods 5 and 7 differ
// in the case of one letter, and 10 and 12 are shown by number.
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
        // Fills the name to the 12 characters of its column. The longest name made here, M10.TXT,
        // has 7, so the unsigned subtraction cannot go below zero.
        std::string name = m.name + std::string(12 - m.name.size(), ' ');
        expected += name + "       2  " + k.name + "       2   04-22-22  12:00:00  1234\r\n";
    }
    arc_member odd;
    odd.name = std::string("TWELVECHARS!", 12) + "Z";  // no NUL in the first 12 bytes
    // The impossible month is printed as it stands, not corrected. Year field 20 counts from 1980,
    // giving 2000 and so the "00" of 13-31-00.
    odd.date = uint16_t((20 << 9) | (13 << 5) | 31);   // year field 20, month 13, day 31
    // With all bits set the hour field is 31, the minute field 63 and the seconds field 31.
    // Seconds are stored in steps of two, hence 31:63:62.
    odd.time = 0xFFFF;
    // A small value shows that the column keeps its leading zeros.
    odd.crc = 0x00AF;
    odd.data = "";
    odd.uncompressed_size = 123456789;
    bytes += arc_entry(odd);
    // Nine digits overflow the eight-character length column: the number touches the name and
    // pushes the rest of the row one place to the right, with no digit lost.
    expected += "TWELVECHARS!123456789  " + std::string("  Stored   ") + "       0   13-31-00  31:63:62  00AF\r\n";
    EXPECT_EQ(list_bytes(bytes + arc_end()), visit_answering_no(expected + "\r\n"));
}

// A method 1 member at the end holding 0 or 1 stored bytes leaves fewer than
// 28 bytes after its marker: its header is whole all the same, and the read
// goes back by what it took beyond the header, not by a fixed 4 (which would
// take a stored 1Ah for the next marker).
TEST(ArchiveListing, ShortOldStoredMemberAtTheEnd) {
    // Written byte by byte: 15 bytes of marker, method and name, then 14 of fields, low byte
    // first. Date 5496h is year 42, month 4, day 22 (04-22-22), and time 6000h is 12:00:00. The
    // literals are split because "\x02A" would be read as one escape.
    const std::string first = std::string("\x1A\x02" "A.TXT\0\0\0\0\0\0\0\0", 15) +
                              std::string("\x02\0\0\0" "\x96\x54" "\x00\x60" "\x34\x12" "\x02\0\0\0", 14) + "a\n";
    // With the size and fields added, this header takes 25 bytes, four fewer than the 29 above,
    // because it has no separate uncompressed length. The row therefore shows the stored size in
    // both columns.
    const std::string old_header = std::string("\x1A\x01" "OLD.TXT\0\0\0\0\0\0", 15);
    const std::string fields = std::string("\x96\x54" "\x00\x60" "\x34\x12", 6);
    const std::string first_line = "A.TXT              2    Stored          2   04-22-22  12:00:00  1234\r\n";
    struct {
        const char* what;
        std::string tail;  // the old member's size, fields and data, then the end
        std::string line;
    } cases[] = {
        {"no stored byte", std::string("\0\0\0\0", 4) + fields + arc_end(),
         "OLD.TXT            0    Stored          0   04-22-22  12:00:00  1234\r\n"},
        {"one stored 1Ah", std::string("\x01\0\0\0", 4) + fields + "\x1A" + arc_end(),
         "OLD.TXT            1    Stored          1   04-22-22  12:00:00  1234\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = first + old_header + c.tail;
        EXPECT_EQ(list_bytes(bytes), visit_answering_no("\r\n" + heading + first_line + c.line + "\r\n"));
        // The member loop offers both members and finds the end in order.
        std::string visit = list_bytes(bytes, "\r\r\r\r\r");
        // The first 20 characters of the row are the name and the length column, which the member
        // prompt repeats ahead of the date.
        EXPECT_NE(visit.find(c.line.substr(0, 20) + "  04-22-22  12:00:00  Action?  [Skip]"), std::string::npos) << visit;
        EXPECT_EQ(visit.find("Abort: Invalid archive"), std::string::npos) << visit;
    }
}

TEST(ArchiveListing, ArchiveMadeByArc) {
    // This archive is checked in, so its dates and sizes are fixed and the test runs whether or
    // not arc is installed. PROG.EXE is listed like the texts.
    std::string listing = list_bytes(read_whole_file(VOSKO_SOURCE_DIR "/tests/fixtures/MIXED.ARC"));
    EXPECT_EQ(listing, visit_answering_no("\r\n" + heading +
                                          "HELLO.TXT         42    Stored         42   04-22-90  13:45:30  ACFB\r\n"
                                          "NUMS.TXT        7887   Crunched      3227   04-22-90  13:45:30  C67F\r\n"
                                          "PROG.EXE         600    Stored        600   04-22-90  13:45:30  B40A\r\n"
                                          "RUNS.TXT         225   Crunched        23   04-22-90  13:45:30  32CE\r\n"
                                          "STORY.TXT      24886   Crunched      6158   04-22-90  13:45:30  C025\r\n"
                                          "\r\n"));
}

// Fresh archives from arc, listed by both: the sizes, method, date, time and
// check value of every member agree.
TEST(ArchiveListing, AgreesWithArcOnFreshArchives) {
    if (!have_program("arc")) GTEST_SKIP() << "arc is not installed";
    scratch_dir dir;
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Line " + std::to_string(i * 7919 % 1000) + " of the generated text\r\n";
    write_file(dir.path + "/PROSE.TXT", text);
    write_file(dir.path + "/RUNS.TXT", std::string(500, '=') + "\r\n" + std::string(300, '-'));
    write_file(dir.path + "/TINY.TXT", "hi");
    std::string binary;
    // As 131 and 251 have no common factor, the bytes run through 0 to 250 once in each 251 steps,
    // starting 7, 138, 18.
    for (int i = 0; i < 700; ++i) binary += char((i * 131 + 7) % 251);
    write_file(dir.path + "/DATA.BIN", binary);
    // The fixed file time is what the date and time checks below rely on. Its seconds are even
    // because the archive's time field holds two-second steps. The && chain makes a failure at any
    // step fail the ASSERT.
    std::string shell = "cd " + dir.path + " && touch -d '2001-09-30 17:04:38' *.TXT DATA.BIN && arc aw T.ARC PROSE.TXT TINY.TXT "
                        "DATA.BIN >/dev/null && arc awq T.ARC RUNS.TXT >/dev/null && arc v T.ARC > peer.txt";
    ASSERT_EQ(std::system(shell.c_str()), 0);
    std::string peer = read_whole_file(dir.path + "/peer.txt");
    program_run run = run_vosko_binary({"T"}, "N\r", {}, dir.path);
    std::vector<std::string> ours = transcript_lines(run.output);
    int compared = 0;
    std::istringstream rows(peer);
    std::string row;
    while (std::getline(rows, row)) {
        std::istringstream f(row);
        std::string name, length, stowage, percent, size_now, day, month, year, time, crc;
        // Rows with fewer than ten words are not members. The next test also drops a row whose
        // first word has no dot.
        if (!(f >> name >> length >> stowage >> percent >> size_now >> day >> month >> year >> time >> crc)) continue;
        if (name.find('.') == std::string::npos) continue;
        std::string line;
        // The blank after the name keeps a longer name that begins the same from matching.
        for (const auto& l : ours)
            if (l.rfind(name + " ", 0) == 0) line = l;
        ASSERT_FALSE(line.empty()) << name;
        // arc's word for each method against the listing's. A word not in the table makes at()
        // throw, which fails the test.
        static const std::map<std::string, std::string> methods = {
            {"--", "Stored"}, {"Packed", "Packed"}, {"Squeezed", "Squeezed"}, {"Crunched", "Crunched"}, {"Squashed", "Squashed"}};
        std::istringstream o(line);
        std::string o_name, o_length, o_method, o_size, o_date, o_time, o_crc;
        o >> o_name >> o_length >> o_method >> o_size >> o_date >> o_time >> o_crc;
        EXPECT_EQ(o_length, length) << name;
        EXPECT_EQ(o_method, methods.at(stowage)) << name;
        EXPECT_EQ(o_size, size_now) << name;
        EXPECT_EQ(o_date, "09-30-01") << name;
        EXPECT_EQ(o_time, "17:04:38") << name;
        // arc's listing gives no seconds, so the two times cannot be compared as text; each is
        // checked against the time set by touch.
        EXPECT_EQ(time, "5:04p") << name;
        std::string upper_crc = crc;
        for (auto& c : upper_crc) c = char(std::toupper(c));
        EXPECT_EQ(o_crc, upper_crc) << name;
        ++compared;
    }
    // Without this count, a change in the layout of arc's listing would leave no row parsed and
    // the test would pass having compared nothing.
    EXPECT_EQ(compared, 4) << peer;
}

TEST(ArchiveListing, MorePromptPagesTheListing) {
    std::string bytes;
    std::vector<std::string> lines;
    for (int i = 1; i <= 25; ++i) {
        arc_member m;
        m.name = "M" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT";
        m.data = "x";
        bytes += arc_entry(m);
        lines.push_back(m.name + "            1    Stored          1   04-22-22  12:00:00  1234\r\n");
    }
    bytes += arc_end();
    // Rows first to last, counted from 1 with both ends included.
    auto members = [&](int first, int last) {
        std::string s;
        for (int i = first; i <= last; ++i) s += lines[size_t(i - 1)];
        return s;
    };
    // After the answer the prompt is wiped: carriage return, blanks, carriage return. The prompt
    // is 54 characters long, so 56 blanks plus one per typed character reach two past its end; for
    // NS that is 58.
    auto more = [](const std::string& typed) {
        return "(10 left) More: (Enter) or (Y)es, (N)o, (NS)non-stop? " + typed + "\r" +
               std::string(56 + typed.size(), ' ') + "\r";
    };
    struct {
        const char* what;
        std::string keys;
        std::string listing;
    } cases[] = {
        // 1 at the start, 2 after the opening newline, 4 after the headings:
        // the 19th member line finds the counter at the page length.
        {"Enter goes on", "\rN\r", "\r\n" + heading + members(1, 18) + more("") + members(19, 25) + "\r\n"},
        {"N ends the listing", "N\rN\r", "\r\n" + heading + members(1, 18) + more("N") + "\r\n"},
        {"NS lists the rest", "NS\rN\r", "\r\n" + heading + members(1, 18) + more("NS") + members(19, 25) + "\r\n"},
    };
    // In each case the first answer goes to the More prompt and the final N to the view question,
    // which is still asked after N has ended the listing.
    for (const auto& c : cases) {
        std::string out = list_bytes(bytes, c.keys);
        // Minutes left depend on the clock's minute; the visit starts with 10.
        size_t at = out.find("(9 left)");
        // One replacement is enough, as each case expects a single More prompt: the seven rows
        // after it do not fill another page.
        if (at != std::string::npos) out.replace(at, 8, "(10 left)");
        EXPECT_EQ(out, visit_answering_no(c.listing)) << c.what;
    }
}

// Runs one archive's turn in this process, where the size of the DOS pool can be set. The archive
// is a bare end marker; the two Enters are for the view question and the filespec prompt.
std::string turn_with_free_paragraphs(uint16_t paragraphs) {
    std::string dir = make_scratch();
    write_file(dir + "/T.ARC", arc_end());
    start_test_door("\r\r");
    set_pool_paragraphs(paragraphs);
    process_archive(dir + "/T.ARC");
    remove_scratch(dir);
    return door_output();
}

// Blocks come in 16-byte paragraphs, so exactly 33000 bytes cannot be had. The limit is tested
// from both sides: 2063 paragraphs are 33008 bytes, enough, and 2062 are 32992, which is 8 short.
TEST(ProcessArchive, ViewingNeeds33000BytesInTheLargestBlock) {
    std::string enough = turn_with_free_paragraphs(33008 / 16);
    EXPECT_NE(enough.find(": View member filespec: (Enter)=*.*? "), std::string::npos) << enough;
    EXPECT_EQ(enough.find("more bytes of RAM"), std::string::npos) << enough;

    std::string short_by_8 = turn_with_free_paragraphs(32992 / 16);
    std::string asked = question + "\r\n";
    // An ASSERT, because the position found is used in the substr below, which would start at a
    // meaningless place if the question were missing.
    ASSERT_NE(short_by_8.find(asked), std::string::npos) << short_by_8;
    // Compares everything after the answer, so the filespec prompt must not follow the message.
    EXPECT_EQ(short_by_8.substr(short_by_8.find(asked) + asked.size()),
              "8 more bytes of RAM needed to allow text viewing!\r\n");
}

}  // namespace
