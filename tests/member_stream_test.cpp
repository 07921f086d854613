// The member stream alone: a member's stored bytes pulled across the 512-byte
// buffer's refills, one at a time and in runs; the return to a member's start;
// the end of the member; and archives cut short.
#include "archive/member_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_state.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"

namespace {

constexpr int32_t first_data_at = 29;  // marker, method and a 27-byte header
constexpr int buffer_bytes = 512;

std::string patterned(size_t n, int seed = 0) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += char((i * 7 + size_t(seed)) & 0xFF);
    return bytes;
}

arc_member stored(const std::string& data, const std::string& name = "A.TXT") {
    arc_member m;
    m.name = name;
    m.data = data;
    return m;
}

// The archive written to a scratch folder and opened, the door up afresh.
struct stream_on {
    std::string dir = make_scratch();
    explicit stream_on(const std::string& bytes) {
        start_test_door();
        write_file(dir + "/T.ARC", bytes);
        open_archive(dir + "/T.ARC");
    }
    ~stream_on() {
        close_archive();
        remove_scratch(dir);
    }
};

// The member's bytes pulled as the decoders do: runs of `run` bytes where the
// buffer holds them (0: one byte at a time), single bytes between runs.
std::string pull_member(int run) {
    std::string got;
    for (;;) {
        int16_t ready = stored_bytes_ready();
        if (run > 0 && ready > 0) {
            int16_t n = ready < run ? ready : int16_t(run);
            got.append(reinterpret_cast<const char*>(stored_bytes_at()), size_t(n));
            take_stored_bytes(n);
        }
        int16_t b = next_stored_byte();
        if (b == -1) return got;
        got += char(b);
    }
}

TEST(MemberStream, ReadsAcrossRefillsOneByteAndInRuns) {
    // 483 stored bytes end the first buffer exactly; the second member's
    // header straddles or follows a refill.
    const size_t lengths[] = {0, 1, 482, 483, 484, 511, 512, 995, 996, 1500};
    for (size_t length : lengths) {
        for (int run : {0, 1, 5, 64, buffer_bytes}) {
            std::string first = patterned(length), second = patterned(40, 3);
            stream_on on(arc_entry(stored(first)) + arc_entry(stored(second, "B.TXT")) + arc_end());
            ASSERT_TRUE(next_member_header()) << length;
            member_remaining = current_header.stored_size;
            EXPECT_EQ(file_position, first_data_at);
            std::string got = pull_member(run);
            EXPECT_EQ(got.size(), length) << length << " run " << run;
            EXPECT_TRUE(got == first) << length << " run " << run;
            EXPECT_EQ(file_position, first_data_at + int32_t(length)) << length << " run " << run;
            EXPECT_EQ(stored_bytes_ready(), 0);

            ASSERT_TRUE(next_member_header()) << length << " run " << run;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(current_header.name)), "B.TXT");
            member_remaining = current_header.stored_size;
            EXPECT_TRUE(pull_member(run) == second) << length << " run " << run;
            EXPECT_FALSE(next_member_header());
            EXPECT_FALSE(archive_stopped) << length << " run " << run;
        }
    }
}

TEST(MemberStream, ReturningToTheMembersStartReadsItAgain) {
    // Where the first pass stopped: inside the first buffer, at its end, past
    // a refill, at the member's end.
    const std::string data = patterned(1300);
    for (int32_t read_first : {0, 10, 483, 484, 1000, 1300}) {
        stream_on on(arc_entry(stored(data)) + arc_end());
        ASSERT_TRUE(next_member_header());
        const int32_t data_at = file_position;
        member_remaining = current_header.stored_size;
        for (int32_t i = 0; i < read_first; ++i) next_stored_byte();
        EXPECT_EQ(file_position, data_at + read_first);

        file_position = data_at;
        seek_to_position();
        member_remaining = current_header.stored_size;
        EXPECT_TRUE(pull_member(0) == data) << "after " << read_first;

        file_position = data_at;
        member_remaining = current_header.stored_size;
        skip_member_rest();
        EXPECT_EQ(file_position, data_at + int32_t(data.size())) << "after " << read_first;
        EXPECT_EQ(next_stored_byte(), -1);
        EXPECT_FALSE(next_member_header()) << "after " << read_first;  // the end marker
        EXPECT_FALSE(archive_stopped) << "after " << read_first;
    }
}

TEST(MemberStream, TheEndOfTheMemberReadsNothingFurther) {
    stream_on on(arc_entry(stored("abc")) + arc_entry(stored("NEXT")) + arc_end());
    ASSERT_TRUE(next_member_header());
    member_remaining = 3;
    EXPECT_EQ(pull_member(0), "abc");
    const int32_t at_end = file_position;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(next_stored_byte(), -1);
    EXPECT_EQ(stored_bytes_ready(), 0);
    EXPECT_EQ(file_position, at_end);
}

struct short_case {
    const char* what;
    std::string archive;
    bool header;           // what next_member_header gives
    bool stopped;          // archive_stopped after it
    const char* shown;     // what the console shows
    std::string pulled;    // a header's member pulled for its stored size
};

TEST(MemberStream, ArchivesCutShort) {
    const std::string whole = arc_entry(stored("0123456789"));
    const short_case cases[] = {
        {"an empty file", "", false, true, "Abort: Invalid archive\r\n", ""},
        {"a marker alone", "\x1A", false, true, "", ""},
        {"no marker in the first 100 bytes", std::string(100, 'x') + whole, false, true,
         "Abort: Invalid archive\r\n", ""},
        {"a marker within the first 100 bytes", std::string(99, 'x') + whole, true, false, "", "0123456789"},
        {"a method past 9", "\x1A\x0A" + whole.substr(2), false, true, "Abort: Invalid archive\r\n", ""},
        {"data shorter than its stored size", whole.substr(0, 29 + 4), true, false, "",
         std::string("0123") + std::string(6, '\0')},
        {"a stored size past the largest position",
         [] {
             arc_member m = stored("x");
             m.stored_size = INT32_MAX;
             return arc_entry(m);
         }(),
         false, true, "Abort: Invalid archive\r\n", ""},
        {"a negative stored size",
         [] {
             arc_member m = stored("x");
             m.stored_size = -1;
             return arc_entry(m);
         }(),
         false, true, "Abort: Invalid archive\r\n", ""},
    };
    for (const auto& c : cases) {
        stream_on on(c.archive);
        door_output();
        EXPECT_EQ(next_member_header(), c.header) << c.what;
        EXPECT_EQ(archive_stopped, c.stopped) << c.what;
        EXPECT_EQ(door_output(), c.shown) << c.what;
        if (c.stopped) {
            EXPECT_EQ(archive_byte(), 0) << c.what << ": nothing more is read";
        }
        if (!c.header) continue;
        member_remaining = current_header.stored_size;
        EXPECT_EQ(pull_member(0), c.pulled) << c.what;
    }
}

TEST(MemberStream, AHeaderCutShortKeepsThePreviousHeadersBytes) {
    // The second header ends after its name: its sizes, date and time are
    // the first header's.
    arc_member first = stored("abc");
    first.date = 0x1111;
    first.time = 0x2222;
    std::string second = arc_entry(stored("", "B.TXT")).substr(0, 2 + 13);
    stream_on on(arc_entry(first) + second);
    ASSERT_TRUE(next_member_header());
    member_remaining = current_header.stored_size;
    pull_member(0);
    EXPECT_TRUE(next_member_header());
    EXPECT_TRUE(archive_stopped);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(current_header.name)), "B.TXT");
    EXPECT_EQ(current_header.stored_size, 3);
    EXPECT_EQ(current_header.date, 0x1111);
    EXPECT_EQ(current_header.time, 0x2222);
    member_remaining = current_header.stored_size;
    EXPECT_EQ(pull_member(0), std::string(3, '\0'));  // nothing more is read once stopped
}

}  // namespace
