// File access with retries, tried as a user would: the reports, the pauses
// and the attempt counts. The clock is scripted to jump a whole pause per
// read, so every pause is real code but costs no time, except in the one
// test that measures it.
#include "system/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "platform/bios/bios_clock.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "tests/support/dos_test_support.h"

namespace {

constexpr uint32_t pause_ticks = 100;  // more than a 3000 ms pause: one step of the script ends it

// A clock that passes a whole pause at every read: a pause reads it twice.
std::vector<uint32_t> fast_clock() {
    std::vector<uint32_t> ticks;
    // Gives 400 readings, 1000 to 40900, enough for 200 pauses at two reads each. One step is 100
    // * 55 = 5500 ms.
    for (uint32_t t = 1000; t < 1000 + 400 * pause_ticks; t += pause_ticks) ticks.push_back(t);
    return ticks;
}

// The members are built before SetUp and destroyed after TearDown, so the folder and the absent
// RETRY_COUNT hold for the whole test. A test that needs another count lays its own
// scoped_environment over this one.
class FileAccess : public ::testing::Test {
protected:
    void SetUp() override {
        start_dos_test_model();
        script_clock(fast_clock());
    }
    void TearDown() override { start_dos_test_model(); }
    scratch_folder scratch;
    scoped_environment retries{"RETRY_COUNT", nullptr};
};

// The error is passed as text because a report carries either words, such as ACCESS DENIED, or a
// bare DOS number, such as 4.
std::string report(const std::string& error, const std::string& file, const std::string& operation) {
    return " DOS error [" + error + "] on file [" + file + "] during [" + operation + "]\r\n";
}

// Zero times gives an empty string, which is what the settings that allow no attempt must print.
std::string repeated(const std::string& line, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += line;
    return all;
}

// Asking by the same name has to give the same memory each time, since read_text calls this once
// to fill it and again to look at it. A count above 1024 would overrun it.
far_pointer buffer() { return program_data("file_access_test", 1024); }

// A failed read comes back as "-1" and end of file as an empty string, so a test can tell the two
// apart.
std::string read_text(int16_t handle, uint16_t count) {
    int16_t got = read_file(handle, buffer(), count);
    if (got < 0) return "-1";
    return std::string(reinterpret_cast<const char*>(far_ptr(buffer())), size_t(got));
}

TEST_F(FileAccess, OpensReadsSeeksAndCloses) {
    scratch.put("GAMES.ARC", "0123456789");
    int16_t h = open_file(scratch.at("GAMES.ARC"), 0);
    ASSERT_GE(h, 5);
    EXPECT_EQ(read_text(h, 4), "0123");
    // Origin 1 counts from the current position, 0 from the start and 2 from the end. The first
    // read left the position at 4, so +2 reads "6" and leaves it at 7; -4 then goes to 3 and reads
    // "34".
    seek_file(h, 2, 1);
    EXPECT_EQ(read_text(h, 1), "6");
    seek_file(h, -4, 1);
    EXPECT_EQ(read_text(h, 2), "34");
    seek_file(h, 8, 0);
    EXPECT_EQ(read_text(h, 512), "89");
    EXPECT_EQ(read_text(h, 512), "");
    seek_file(h, -1, 2);
    EXPECT_EQ(read_text(h, 28), "9");
    close_file(h);
    close_file(h);  // its failure is not looked at
    EXPECT_EQ(take_text_output(), "");
    EXPECT_EQ(clock_reads(), 0);
}

TEST_F(FileAccess, NamesAreCutTrimmedAndFoundWithoutRegardToCase) {
    scratch.folder("Arcs");
    scratch.put("Arcs/Games.arc", "G");
    // The path, one separator and the L's come to exactly 64 characters, the longest name that is
    // kept whole. In the last case the added "IGNORED" must therefore be cut off for the file to
    // be found. The scratch path has to be shorter than 63 characters to leave room for a name.
    std::string long_name = scratch.at(std::string(64 - scratch.path.size() - 1, 'L'));
    scratch.put(long_name.substr(scratch.path.size() + 1), "L");
    struct {
        std::string name;
        std::string first_byte;
    } cases[] = {
        {scratch.at("Arcs/Games.arc"), "G"},
        {scratch.at("ARCS\\GAMES.ARC"), "G"},
        {scratch.at("arcs/games.ARC") + "   ", "G"},
        {scratch.at("arcs/games.arc") + "\t\r\n", "G"},
        {long_name, "L"},
        {long_name + "IGNORED", "L"},
    };
    ASSERT_EQ(long_name.size(), 64u);
    for (const auto& c : cases) {
        int16_t h = open_file(c.name, 0);
        EXPECT_GE(h, 5) << c.name;
        EXPECT_EQ(read_text(h, 1), c.first_byte) << c.name;
        close_file(h);
        EXPECT_TRUE(file_exists(c.name)) << c.name;
    }
    EXPECT_EQ(take_text_output(), "");
}

TEST_F(FileAccess, TheNameGoesToDosZeroTerminatedAndTrimmed) {
    scratch.put("F", "x");
    std::string name = scratch.at("F");
    EXPECT_TRUE(file_exists(name + "  "));
    // The 65 bytes are 64 characters and the closing zero. The check reads the program's own
    // variable by its name, so file_exists must have left the trimmed name there.
    const char* at = reinterpret_cast<const char*>(far_ptr(program_data("current_file_name", 65)));
    EXPECT_STREQ(at, name.c_str());
}

// Counts the interrupt 21h requests and refuses them all.
int dos_requests = 0;
// Refuses in the DOS manner: carry set and the error code in ax. The counter is global, so a test
// that uses it sets it back to 0 first.
void refusing_dos(registers& r) {
    ++dos_requests;
    r.ax = 5;
    set_carry(r, true);
}

TEST_F(FileAccess, BlankNamesMakeNoRequestAndNoReport) {
    install_service(0x21, refusing_dos);
    dos_requests = 0;
    for (const char* name : {"", "   ", "\t \r"}) {
        EXPECT_EQ(open_file(name, 0), -1) << '"' << name << '"';
        EXPECT_FALSE(file_exists(name));
    }
    // Only the version question of each open is asked.
    EXPECT_EQ(dos_requests, 3);
    EXPECT_EQ(take_text_output(), "");
    EXPECT_EQ(clock_reads(), 0);
}

TEST_F(FileAccess, MissingFileIsSilentMissingDirectoryReportsOnce) {
    EXPECT_EQ(open_file(scratch.at("NONE.ARC"), 0), -1);
    EXPECT_EQ(take_text_output(), "");
    EXPECT_EQ(clock_reads(), 0);

    // RETRY_COUNT is absent here, which elsewhere means five attempts, yet a missing directory
    // gets a single report and a single pause.
    std::string name = scratch.at("NODIR\\NONE.ARC");
    EXPECT_EQ(open_file(name, 0), -1);
    EXPECT_EQ(take_text_output(), report("DIR NOT FOUND", name, "OPEN"));
    EXPECT_EQ(clock_reads(), 2);  // one pause: its start and its end
}

// A refusal that may pass: every DOS handle is taken (closing one would free it).
struct handles_taken {
    std::vector<int16_t> held;
    explicit handles_taken(scratch_folder& scratch) {
        scratch.put("HELD.ARC", "held");
        // Each of these opens has to succeed: a refused one would print a report of its own and
        // spoil the exact output the tests compare. The count must therefore match the handles
        // that are free.
        for (int i = 0; i < file_handle_count; ++i) held.push_back(open_file(scratch.at("HELD.ARC"), 0));
    }
    // Runs when the test body ends, before TearDown, so the handles are closed while the model
    // that gave them is still the current one.
    ~handles_taken() {
        for (int16_t h : held) close_file(h);
    }
};

TEST_F(FileAccess, AttemptCountComesFromRetryCount) {
    handles_taken full(scratch);
    scratch.put("A.ARC", "a");
    std::string name = scratch.at("A.ARC");
    const std::string refused = report("4", name, "OPEN");
    // The text is read as a 32-bit number, with leading blanks, a sign and $ for hexadecimal
    // allowed, and its low 16 bits are taken as signed. So 65537 gives 1, while 32768 and $FFFF
    // turn negative and allow no attempt. Zero, text that is no number (a trailing blank is
    // enough) and a value too large, such as 4294967298, give the default of 5.
    struct {
        const char* setting;
        int attempts;
    } cases[] = {
        {nullptr, 5}, {"", 5},        {"0", 5},        {"abc", 5},      {"3 ", 5},
        {"1", 1},     {"  2", 2},     {"+3", 3},       {"$2", 2},       {"65537", 1},
        {"-1", 0},    {"-$1", 0},     {"$FFFF", 0},    {"32768", 0},    {"4294967298", 5},
        {"-", 5},     {"$", 5},       {"$1G", 5},      {"-2147483648", 5},
    };
    for (const auto& c : cases) {
        scoped_environment setting("RETRY_COUNT", c.setting);
        // A fresh script for each case makes the readings start again and lets clock_reads be
        // compared with this case alone.
        script_clock(fast_clock());
        EXPECT_EQ(open_file(name, 0), -1) << (c.setting ? c.setting : "(absent)");
        EXPECT_EQ(take_text_output(), repeated(refused, c.attempts)) << (c.setting ? c.setting : "(absent)");
        // Two reads for each attempt means that the last refusal is followed by a pause too.
        EXPECT_EQ(clock_reads(), 2 * c.attempts) << (c.setting ? c.setting : "(absent)");
    }
}

// What no retry can change is reported once with no pause, whatever
// RETRY_COUNT says: a FIFO, a device, a directory, a loop of links.
TEST_F(FileAccess, APermanentRefusalIsReportedOnceWithNoPause) {
    // A plain open of a FIFO for reading waits for a writer, so this case would hang if the name
    // were opened without looking at what it is.
    ASSERT_EQ(mkfifo(scratch.at("P.ARC").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", scratch.at("N.ARC").c_str()), 0);
    // The link points to itself, so following it never reaches a file.
    ASSERT_EQ(symlink("L.ARC", scratch.at("L.ARC").c_str()), 0);
    scratch.folder("DIR");
    struct {
        const char* name;
        const char* error;
    } cases[] = {{"P.ARC", "ACCESS DENIED"}, {"N.ARC", "ACCESS DENIED"}, {"DIR", "ACCESS DENIED"}, {"L.ARC", "DIR NOT FOUND"}};
    for (const auto& c : cases) {
        EXPECT_EQ(open_file(scratch.at(c.name), 0), -1) << c.name;
        EXPECT_EQ(take_text_output(), report(c.error, scratch.at(c.name), "OPEN")) << c.name;
        EXPECT_EQ(clock_reads(), 0) << c.name << ": no pause";
    }
}

// Once the visit is aborted (a hang-up during the pause sets the flag) the
// pause ends and no further attempt is made.
TEST_F(FileAccess, AnAbortedVisitEndsThePauseAndTheAttempts) {
    handles_taken full(scratch);
    scratch.put("A.ARC", "a");
    // The first two readings are equal, so no time has passed at the second look and only the
    // abort flag can end the pause there. Without the flag it would run on to the fifth reading.
    script_clock({1000, 1000, 1000, 1000, 2000});  // a whole pause passes at the fifth read
    abort_visit();
    EXPECT_EQ(open_file(scratch.at("A.ARC"), 0), -1);
    EXPECT_EQ(take_text_output(), report("4", scratch.at("A.ARC"), "OPEN")) << "one attempt of five";
    EXPECT_EQ(clock_reads(), 2) << "the pause's start, one look, and its end";
    // The flag is taken down again so that this test does not leave the visit aborted behind it.
    clear_aborted_for_fixture();
}

TEST_F(FileAccess, FailedReadsAndSeeksReportOnceWithTheCurrentName) {
    scoped_environment once("RETRY_COUNT", "1");
    scratch.put("A.ARC", "abc");
    int16_t h = open_file(scratch.at("A.ARC"), 0);
    ASSERT_GE(h, 5);
    close_file(h);
    // The handle is closed but the name of the last open is still current, so the report names
    // A.ARC. Error 6 is DOS's invalid handle.
    EXPECT_EQ(read_text(h, 10), "-1");
    EXPECT_EQ(take_text_output(), report("6", scratch.at("A.ARC"), "READ"));
    EXPECT_EQ(clock_reads(), 2);

    // file_exists also sets the current name, even for a file that is not there. The seek on the
    // old handle is therefore reported against OTHER, although that handle was opened for A.ARC.
    EXPECT_FALSE(file_exists(scratch.at("OTHER")));
    seek_file(h, 0, 0);
    EXPECT_EQ(take_text_output(), report("6", scratch.at("OTHER"), "LSEEK"));
    EXPECT_EQ(clock_reads(), 4);

    int16_t again = open_file(scratch.at("A.ARC"), 0);
    // 7 is no valid origin, which DOS refuses with error 1. The position stays at the start, as
    // the full "abc" read afterwards shows.
    seek_file(again, 0, 7);
    EXPECT_EQ(take_text_output(), report("1", scratch.at("A.ARC"), "LSEEK"));
    EXPECT_EQ(read_text(again, 10), "abc");
    close_file(again);
}

TEST_F(FileAccess, UnreadableFileIsDeniedOnceForAnOrdinaryUser) {
    scratch.put("SECRET.ARC", "hidden");
    ASSERT_EQ(chmod(scratch.at("SECRET.ARC").c_str(), 0600), 0);
    std::string name = scratch.at("SECRET.ARC");
    // Mode 0600 does not stop root, so the open is tried as an ordinary user and the results are
    // carried back in one string. Two attempts are allowed, but a denied file gets one report and
    // no pause; file_exists still finds it, since that needs no right to read.
    std::string seen = run_as_nobody([&] {
        scoped_environment twice("RETRY_COUNT", "2");
        int16_t h = open_file(name, 0);
        bool exists = file_exists(name);
        return std::to_string(h) + (exists ? " exists\n" : " missing\n") + take_text_output() +
               std::to_string(clock_reads()) + " clock reads";
    });
    EXPECT_EQ(seen, "-1 exists\n" + report("ACCESS DENIED", name, "OPEN") + "0 clock reads");
}

TEST_F(FileAccess, FileExistsTakesWildCardsAndDirectories) {
    scratch.folder("Arcs");
    scratch.put("Arcs/Games.arc", "");
    struct {
        std::string name;
        bool exists;
    } cases[] = {
        {"Arcs", true},
        {"ARCS", true},
        {"arcs\\", true},
        {"Arcs\\Games.arc", true},
        {"ARCS\\*.ARC", true},
        {"ARCS\\G????.*", true},
        {"ARCS\\*.*", true},
        {"ARCS\\*.TXT", false},
        {"ARCS\\GAMES", false},
        {"NONE\\*.*", false},
        {"NONE\\GAMES.ARC", false},
    };
    for (const auto& c : cases) EXPECT_EQ(file_exists(scratch.at(c.name)), c.exists) << c.name;
    EXPECT_EQ(take_text_output(), "");
    EXPECT_EQ(clock_reads(), 0);
}

// The product is kept to 32 bits and read as signed: 0x3000000 * 55 is 2768240640, past the
// largest int32_t, and comes out as -1526726656.
TEST_F(FileAccess, TickMsIsTicksTimes55In32Bits) {
    struct {
        uint32_t ticks;
        int32_t ms;
    } cases[] = {{0, 0}, {1, 55}, {0x1800AF, 86517145}, {0x10000, 3604480}, {0x3000000, int32_t(0x3000000u * 55u)}};
    for (const auto& c : cases) {
        script_clock({c.ticks});
        EXPECT_EQ(tick_ms(), c.ms) << c.ticks;
    }
}

// A pause ends when the elapsed time is greater than its length, not equal to it. For 3000 ms, 54
// ticks are 2970 and not enough, 55 are 3025 and end it at the fourth read. With length 0 an
// unchanged count is not yet past it, while with -5 it is. A count below the start, as after
// midnight, ends the pause at once.
TEST_F(FileAccess, PauseEndsPastItsLengthOrAtMidnight) {
    struct {
        const char* what;
        int32_t ms;
        std::vector<uint32_t> ticks;
        int reads;
    } cases[] = {
        {"ends at the 55th tick", 3000, {1000, 1001, 1054, 1055, 1056}, 4},
        {"ends at once when the count starts again", 3000, {1000, 1010, 3, 4}, 3},
        {"zero waits for the next tick", 0, {1000, 1000, 1001}, 3},
        {"a negative length does not wait", -5, {1000, 1000}, 2},
    };
    for (const auto& c : cases) {
        script_clock(c.ticks);
        pause_ms(c.ms);
        EXPECT_EQ(clock_reads(), c.reads) << c.what;
    }
}

TEST_F(FileAccess, ErrorPauseLastsAboutThreeSecondsOnTheRealClock) {
    // Replaces the scripted clock of SetUp, so this pause takes real time.
    start_bios_clock();
    scoped_environment once("RETRY_COUNT", "1");
    handles_taken full(scratch);
    scratch.put("A.ARC", "a");
    // Timing starts after the handles are taken, so it covers the refused open alone: one attempt
    // and one pause. The bounds leave room for a pause that begins partway through a tick.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open_file(scratch.at("A.ARC"), 0), -1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(take_text_output(), report("4", scratch.at("A.ARC"), "OPEN"));
    EXPECT_GT(seconds, 2.9);
    EXPECT_LT(seconds, 3.3);
}

}  // namespace
