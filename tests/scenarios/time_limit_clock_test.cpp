// The time limit of the built program under a clock that faketime moves: a
// timestamp file the test rewrites steps the wall clock while the door
// waits at a More prompt (the monotonic clock left alone, as a host's is);
// summer time begins and ends during a visit; a visit runs past midnight;
// a visit starts on the very first millisecond of a minute. The limit counts
// real elapsed time from the start minute, so none of this ends or
// lengthens a visit, and without a step it ends on the clock's minute.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/arc_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_process.h"

namespace {

const std::string faketime_library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
const std::string filespec_prompt = "(Enter)=*.*? ";
const std::string action_prompt = "Action? ";
const std::string more_question = " More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";
const std::string time_message = "\r\nTime limit exceeded!\r\n";

// Seconds since the epoch of a UTC date and time.
int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return int64_t(timegm(&t));
}

// faketime's offset from the real clock that makes it read `fake` now.
std::string offset_to(int64_t fake) {
    int64_t offset = fake - int64_t(time(nullptr));
    return (offset >= 0 ? "+" : "") + std::to_string(offset);
}

class FakedClock : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(faketime_library.c_str(), R_OK) != 0) GTEST_SKIP() << "faketime is not installed";
        dir = make_scratch();
        arc_member text;
        text.name = "LONG.TXT";
        for (int i = 1; i <= 200; ++i) text.data += "Text line " + std::to_string(i) + "\r\n";
        write_file(dir + "/LONG.ARC", arc_entry(text) + arc_end());
    }
    void TearDown() override {
        for (child_io& door : doors)
            if (door.pid > 0) end_door(door);
        if (!dir.empty()) remove_scratch(dir);
    }

    // A door on LONG.ARC with the limit, its clock read from a stamp file
    // (rewritten by set_clock) in the time zone; its index in doors.
    size_t start_visit(int16_t limit, const std::string& stamp, const std::string& zone = "UTC") {
        size_t index = doors.size();
        std::string file = dir + "/clock" + std::to_string(index);
        std::ofstream(file) << stamp << "\n";
        door_options options;
        options.args = {"-T" + std::to_string(limit), "LONG"};
        options.cwd = dir;
        // A sanitized build would refuse a library preloaded before its runtime.
        options.env = {"LD_PRELOAD=" + faketime_library, "FAKETIME_TIMESTAMP_FILE=" + file, "FAKETIME_NO_CACHE=1",
                       "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=" + zone, "ASAN_OPTIONS=verify_asan_link_order=0"};
        doors.push_back(start_door(options));
        return index;
    }
    void set_clock(size_t index, const std::string& stamp) {
        std::ofstream(dir + "/clock" + std::to_string(index)) << stamp << "\n";
    }
    void answer(size_t index, const std::string& prompt, const std::string& keys) {
        child_io& door = doors[index];
        ASSERT_TRUE(wait_for_text(door, prompt, count_of(door.output, prompt) + 1)) << door.output;
        send_bytes(door.keys_fd, keys);
    }
    // Into the view: the first More prompt has been shown.
    void to_the_first_page(size_t index) {
        answer(index, view_question, "\r");
        answer(index, filespec_prompt, "\r");
        answer(index, action_prompt, "v\r");
        ASSERT_TRUE(wait_for_text(doors[index], more_question)) << doors[index].output;
    }
    // The keys end (Ctrl-C) and the visit with them.
    child_end leave(size_t index) {
        close(doors[index].keys_fd);
        doors[index].keys_fd = -1;
        return end_door(doors[index]);
    }
    // The next page, and the minutes its More prompt shows.
    std::string next_page(size_t index) {
        child_io& door = doors[index];
        size_t pages = count_of(door.output, more_question);
        send_bytes(door.keys_fd, "\r");
        if (!wait_for_text(door, more_question, pages + 1))
            return "no More prompt: " + door.output.substr(door.output.size() - std::min<size_t>(door.output.size(), 200));
        size_t at = door.output.rfind(more_question);
        size_t open = door.output.rfind('(', at);
        return door.output.substr(open, at - open);
    }

    std::string dir;
    std::vector<child_io> doors;
};

// The wall clock is stepped (back 90 s, on or back an hour, on or back three
// days, each across a minute's end) while a -T10 visit waits at a More
// prompt, half a minute before the minute ends: the next page still shows
// 10 minutes left, and the visit goes on until the caller leaves.
TEST_F(FakedClock, AStepOfTheWallClockNeitherEndsNorLengthensTheVisit) {
    const int64_t start = utc_seconds(2024, 3, 1, 11, 59, 30);
    struct {
        const char* what;
        int64_t step;  // seconds
    } cases[] = {
        {"back 90 s", -90},   {"on an hour", 3600},         {"back an hour", -3600},
        {"on three days", 3 * 86400}, {"back three days", -3 * 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t visit = start_visit(10, offset_to(start));
        long started = real_monotonic_ms();
        to_the_first_page(visit);
        EXPECT_NE(doors[visit].output.find("(10 left)" + more_question), std::string::npos);
        set_clock(visit, offset_to(start + (real_monotonic_ms() - started) / 1000 + c.step));
        usleep(1500000);  // the door's wait wakes at least once a second
        EXPECT_EQ(next_page(visit), "(10 left)");
        child_end end = leave(visit);
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(count_of(end.output, time_message), 0u) << end.output;
    }
}

// Three seconds before summer time begins (01:59:57 CET, then 03:00 CEST) or
// ends (02:59:57 CEST, then 02:00 CET), past midnight, and on the first
// millisecond of a minute: the minutes left follow the time elapsed since
// the start minute, and a limit of one minute ends the visit at the clock's
// next minute, midnight as any other.
TEST_F(FakedClock, SummerTimeAndMidnightCountAsElapsedTime) {
    struct {
        const char* what;
        std::string zone;
        int64_t start;  // UTC seconds
        int16_t limit;
        const char* left;  // the second page's minutes left; null: the limit ends the visit
    } cases[] = {
        {"summer time begins", "Europe/Berlin", utc_seconds(2024, 3, 31, 0, 59, 57), 10, "(9 left)"},
        {"summer time ends", "Europe/Berlin", utc_seconds(2024, 10, 27, 0, 59, 57), 10, "(9 left)"},
        {"past midnight", "UTC", utc_seconds(2024, 3, 1, 23, 59, 57), 10, "(9 left)"},
        {"-T1 ends at midnight", "UTC", utc_seconds(2024, 3, 1, 23, 59, 57), 1, nullptr},
    };
    std::vector<size_t> visits;
    for (const auto& c : cases) visits.push_back(start_visit(c.limit, offset_to(c.start), c.zone));
    for (size_t visit : visits) to_the_first_page(visit);
    usleep(4000000);  // past the minute's end for every visit
    for (size_t i = 0; i < visits.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        size_t visit = visits[i];
        if (cases[i].left) {
            EXPECT_EQ(next_page(visit), cases[i].left);
            EXPECT_EQ(count_of(doors[visit].output, time_message), 0u);
        } else {
            EXPECT_TRUE(wait_for_text(doors[visit], time_message, 1, 1000)) << "at the More prompt, without a key";
        }
        EXPECT_EQ(leave(visit).exit_code, 0);
    }
}

// A visit that starts on the very first millisecond of 10:00:00 has its 10
// minutes: the start minute is read from the fine clock, which a minute's
// start never leaves behind.
TEST_F(FakedClock, AVisitStartedOnTheMinuteHasItsWholeLimit) {
    for (int run = 0; run < 5; ++run) {
        size_t visit = start_visit(10, "@2024-03-01 10:00:00");
        to_the_first_page(visit);
        EXPECT_NE(doors[visit].output.find("(10 left)" + more_question), std::string::npos) << doors[visit].output;
        EXPECT_EQ(leave(visit).exit_code, 0);
    }
}

}  // namespace
