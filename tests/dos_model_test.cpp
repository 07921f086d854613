// The DOS model through interrupt 21h, register block in and out.
#include "platform/dos/dos_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_memory.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "tests/support/dos_test_support.h"

namespace {


// Each of the 36 bytes differs, so a byte read tells the position it came from: offset 30 holds
// "U", offset 35 "Z".
const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Every test starts from a fresh test model and has a scratch folder of its own, so handles, pool
// and files do not carry over from one test to the next.
class DosModel : public ::testing::Test {
protected:
    void SetUp() override { start_dos_test_model(); }
    void TearDown() override { start_dos_model(); }  // closes what a test left open
    scratch_folder scratch;
};

// Function 3Dh with the mode in AL. The low bits of the mode ask for the access, 0 being read; the
// default 40h adds the sharing mode that denies nothing to others. The registers come back
// unchecked, so that tests of failures can use it too.
registers open_request(const std::string& name, uint8_t mode = 0x40) {
    registers r;
    r.ax = uint16_t(0x3D00 | mode);
    place_dos_name(r, name);
    return dos_request(r);
}

// Opens the name and expects a handle.
uint16_t open_ok(const std::string& name) {
    // A failed open is recorded but does not stop the test: the error code is then returned in
    // place of a handle.
    registers r = open_request(name);
    EXPECT_FALSE(carry_set(r)) << name << " error " << r.ax;
    return r.ax;
}

// Asked for by the same name each time, so the place DOS writes to and the place the test reads
// from agree. It holds 2048 bytes, which a count given to read_bytes must not exceed.
far_pointer read_area() { return program_data("dos_test_read", 2048); }

// Reads count bytes with function 3Fh; the bytes read, or "error N".
std::string read_bytes(uint16_t handle, uint16_t count) {
    // The string is as long as the count DOS returns in AX, not the count asked for, so a read
    // that meets the end of the file gives a shorter string and one past it an empty string.
    registers r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.ds = read_area().segment;
    r.dx = read_area().offset;
    r = dos_request(r);
    if (carry_set(r)) return "error " + std::to_string(r.ax);
    return std::string(reinterpret_cast<const char*>(far_ptr(read_area())), r.ax);
}

// Moves the pointer; returns DX:AX, or -1000 - code on failure.
int64_t seek(uint16_t handle, int32_t offset, uint8_t method) {
    // The signed offset goes in as two halves, high word in CX: -4 becomes FFFFh and FFFCh. Method
    // 0 counts from the start of the file, 1 from the present position, 2 from the end.
    registers r;
    r.ax = uint16_t(0x4200 | method);
    r.bx = handle;
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset) & 0xFFFF);
    r = dos_request(r);
    // The result is 64 bits wide, so a position such as FFFFFFFCh stays positive and cannot be
    // taken for a failure. Error 1 comes back as -1001.
    if (carry_set(r)) return -1000 - r.ax;
    return (int64_t(r.dx) << 16) | r.ax;
}

registers close_request(uint16_t handle) {
    registers r;
    r.ax = 0x3E00;
    r.bx = handle;
    return dos_request(r);
}

TEST_F(DosModel, VersionIsFiveAndUnknownFunctionsAnswerAsPlainDos) {
    registers r;
    r.ax = 0x3000;
    EXPECT_EQ(low_byte(dos_request(r).ax), 5);
    EXPECT_EQ(high_byte(dos_request(r).ax), 0);
    // Functions the model does not know answer with AL zero and leave BX as it was, so a program
    // probing for them finds nothing there.
    for (int ax : {0xE400, 0xE4FF, 0x7700}) {
        r = registers();
        r.ax = uint16_t(ax);
        r.bx = 0x1234;
        registers out = dos_request(r);
        EXPECT_EQ(low_byte(out.ax), 0) << std::hex << ax;
        EXPECT_EQ(out.bx, 0x1234);
    }
}

TEST_F(DosModel, ReadsAndSeeksGiveExactPositionsAndCounts) {
    scratch.put("F.DAT", digits);
    uint16_t h = open_ok(scratch.at("F.DAT"));
    // Handles 0 to 4 belong to the standard devices, so a file gets 5 or more.
    EXPECT_GE(h, 5);
    EXPECT_EQ(read_bytes(h, 1), "0");
    EXPECT_EQ(read_bytes(h, 1), "1");
    EXPECT_EQ(read_bytes(h, 3), "234");
    // A move by 0 from the present position just reports it: 1 + 1 + 3 bytes have been read.
    EXPECT_EQ(seek(h, 0, 1), 5);
    EXPECT_EQ(seek(h, -4, 1), 1);
    EXPECT_EQ(read_bytes(h, 2), "12");
    EXPECT_EQ(seek(h, 30, 0), 30);
    // Ten bytes are asked for at offset 30 of 36, so six come back, and the next read gives none
    // without being an error.
    EXPECT_EQ(read_bytes(h, 10), "UVWXYZ");
    EXPECT_EQ(read_bytes(h, 10), "");
    EXPECT_EQ(seek(h, -2, 2), 34);
    EXPECT_EQ(read_bytes(h, 1), "Y");
    // The pointer may stand past the end, here at 36 + 100; reads there give nothing.
    EXPECT_EQ(seek(h, 100, 2), 136);
    EXPECT_EQ(read_bytes(h, 1), "");
    EXPECT_EQ(read_bytes(h, 0), "");
    // The pointer is 32 bits, as on DOS: before the start it wraps round.
    EXPECT_EQ(seek(h, -4, 0), 0xFFFFFFFCll);
    EXPECT_EQ(read_bytes(h, 1), "");
    // A position above 64K, to show that the high word goes in through CX and comes back in DX.
    EXPECT_EQ(seek(h, 0x12345, 0), 0x12345);
    EXPECT_EQ(seek(h, 0, 3), -1000 - 1);
    EXPECT_FALSE(carry_set(close_request(h)));
    EXPECT_EQ(close_request(h).ax, dos_invalid_handle);
    EXPECT_EQ(read_bytes(h, 1), "error 6");
}

// Reads of different sizes follow one another on one handle, so a slip in the position between the
// short and the long way of reading would show as lost or repeated letters.
TEST_F(DosModel, LongAndShortReadsMixWithoutLosingBytes) {
    std::string big;
    for (int i = 0; i < 3000; ++i) big += char('a' + i % 26);
    scratch.put("BIG", big);
    uint16_t h = open_ok(scratch.at("BIG"));
    std::string got = read_bytes(h, 1);
    got += read_bytes(h, 28);
    got += read_bytes(h, 512);
    while (got.size() < big.size()) {
        // The first three reads give 541 bytes. From there two reads of 7 are followed by one of
        // 700, as the total passes a multiple of 3, until the last long read meets the end at
        // 3000.
        std::string part = read_bytes(h, got.size() % 3 == 0 ? 700 : 7);
        // An empty part would leave the total unchanged and the loop would not end, so the test
        // stops here.
        ASSERT_FALSE(part.empty());
        got += part;
    }
    EXPECT_TRUE(got == big) << "first difference at " << std::mismatch(got.begin(), got.end(), big.begin(), big.end()).first - got.begin();
    EXPECT_EQ(read_bytes(h, 5), "");
}

TEST_F(DosModel, ReadAheadServesWhatItHoldsAndTheFileBeyondIt) {
    scratch.put("G", digits);
    uint16_t h = open_ok(scratch.at("G"));
    // This read of one byte makes the model read further ahead, which the checks on old bytes
    // below depend on.
    EXPECT_EQ(read_bytes(h, 1), "0");
    // Changed in place and cut short behind the open handle: what was read
    // ahead is served, also after a seek back into it, as DOS's buffers do.
    ASSERT_EQ(truncate(scratch.at("G").c_str(), 0), 0);
    scratch.put("G", "abcdef");
    EXPECT_EQ(seek(h, 1, 0), 1);
    EXPECT_EQ(read_bytes(h, 3), "123");
    // A seek from the end, and a read the read-ahead cannot serve whole, see
    // the file as it is now.
    EXPECT_EQ(seek(h, 0, 2), 6);
    EXPECT_EQ(seek(h, 4, 0), 4);
    // The file is now "abcdef", so from offset 4 two bytes are left. The old digits must not
    // appear, though the read-ahead held them.
    EXPECT_EQ(read_bytes(h, 600), "ef");
    ASSERT_EQ(truncate(scratch.at("G").c_str(), 2), 0);
    EXPECT_EQ(seek(h, 0, 0), 0);
    EXPECT_EQ(read_bytes(h, 600), "ab");
    EXPECT_EQ(seek(h, 0, 2), 2);
}

// A name is found whichever separator and case it uses, and "." and ".." steps are followed on the
// way, also where the folder after ".." is written in another case.
TEST_F(DosModel, NamesTakeEitherSeparatorAndAnyCase) {
    scratch.folder("Sub");
    scratch.folder("Sub/Deeper");
    scratch.put("Sub/Deeper/Read.Me", "found");
    scratch.put("plain", "x");
    const std::string names[] = {
        scratch.at("Sub/Deeper/Read.Me"),
        scratch.at("Sub\\Deeper\\Read.Me"),
        scratch.at("SUB\\DEEPER\\READ.ME"),
        scratch.at("sub/deeper/read.me"),
        scratch.at("SUB\\.\\Deeper\\..\\DEEPER\\read.ME"),
    };
    for (const std::string& name : names) {
        uint16_t h = open_ok(name);
        EXPECT_EQ(read_bytes(h, 10), "found") << name;
        close_request(h);
    }
    // The relative name is tried from inside the scratch folder. The current directory belongs to
    // the whole process, so it is put back for the tests that follow; the string from getcwd is
    // allocated and has to be freed.
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(scratch.path.c_str()), 0);
    uint16_t h = open_ok("sub\\DEEPER\\read.me");
    EXPECT_EQ(read_bytes(h, 10), "found");
    close_request(h);
    EXPECT_EQ(chdir(before), 0);
    free(before);
}

// Among names that differ only in case, a name of any other case opens the
// first in byte order, the first time and every time after.
TEST_F(DosModel, ANameOfAnyCaseOpensTheFirstInByteOrder) {
    // Written in the opposite of byte order, so that the order of creation does not give the right
    // answer: "GaMe.arc" comes first because its second letter decides nothing, "G" being below
    // "g". The longer name must not match.
    scratch.put("gAME.ARC", "second");
    scratch.put("GaMe.arc", "first");
    scratch.put("GAME.ARC.OLD", "other");
    // The second round asks again for names already looked up, which must give the same file.
    for (int time = 0; time < 2; ++time) {
        for (const char* name : {"game.arc", "GAME.ARC", "Game.Arc"}) {
            uint16_t h = open_ok(scratch.at(name));
            EXPECT_EQ(read_bytes(h, 10), "first") << name;
            close_request(h);
        }
        EXPECT_EQ(open_request(scratch.at("game.ar")).ax, dos_file_not_found);
    }
}

// A missing last component is error 2, a missing folder before it error 3, and so is a file used
// as a folder. Access 0 is the one granted: 1 and 2, which ask to write, are denied even on a file
// that exists, and 3 is an invalid access code.
TEST_F(DosModel, OpenErrorsMapToDosCodes) {
    scratch.folder("DIR");
    scratch.put("FILE", "x");
    struct {
        std::string name;
        uint8_t mode;
        uint16_t error;
    } cases[] = {
        {scratch.at("MISSING"), 0x40, dos_file_not_found},
        {scratch.at("NO\\FILE"), 0x40, dos_path_not_found},
        {scratch.at("NO\\MORE\\FILE"), 0x40, dos_path_not_found},
        {scratch.at("FILE\\INSIDE"), 0x40, dos_path_not_found},
        {scratch.at("DIR"), 0x40, dos_access_denied},
        {scratch.at("dir"), 0x40, dos_access_denied},
        {scratch.at("FILE"), 0x41, dos_access_denied},
        {scratch.at("FILE"), 0x02, dos_access_denied},
        {scratch.at("FILE"), 0x03, dos_invalid_access_code},
        {"", 0x40, dos_file_not_found},
    };
    for (const auto& c : cases) {
        registers r = open_request(c.name, c.mode);
        EXPECT_TRUE(carry_set(r)) << c.name;
        EXPECT_EQ(r.ax, c.error) << c.name;
    }
}

// Fifteen files and the five standard handles fill a table of 20. A new open takes the lowest free
// handle, so after handle 8 is closed the next open gets 8 again.
TEST_F(DosModel, HandlesRunOutAtFifteenFilesAndComeBack) {
    scratch.put("F", "x");
    uint16_t handles[15];
    for (int i = 0; i < 15; ++i) {
        handles[i] = open_ok(scratch.at("F"));
        EXPECT_EQ(handles[i], 5 + i);
    }
    registers r = open_request(scratch.at("F"));
    EXPECT_TRUE(carry_set(r));
    EXPECT_EQ(r.ax, dos_too_many_open_files);
    close_request(handles[3]);
    EXPECT_EQ(open_ok(scratch.at("F")), handles[3]);
}

// A write of the text to handle 1, from the program's data.
registers write_request(const std::string& text) {
    // Builds the registers without sending them, so that a test can change the handle or send the
    // same request again. The area holds 8 bytes, which the text must fit.
    far_pointer at = program_data("dos_test_write", 8);
    std::memcpy(far_ptr(at), text.data(), text.size());
    registers r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = uint16_t(text.size());
    r.ds = at.segment;
    r.dx = at.offset;
    return r;
}

TEST_F(DosModel, WriteGoesOnlyToTheStandardOutputDevice) {
    // Static, so that the device function can reach it without a capture; cleared because it would
    // outlive a single run of the test.
    static std::string written;
    written.clear();
    set_stdout_device([](const uint8_t* bytes, int count) {
        written.append(reinterpret_cast<const char*>(bytes), size_t(count));
        // A return of 0 means the bytes were taken; another value is the host's errno for the
        // refusal, as the next test uses it.
        return 0;
    });
    registers r = write_request("\a!");
    registers out = dos_request(r);
    EXPECT_FALSE(carry_set(out));
    EXPECT_EQ(out.ax, 2);
    EXPECT_EQ(written, "\a!");

    scratch.put("F", "x");
    r.bx = open_ok(scratch.at("F"));
    EXPECT_EQ(dos_request(r).ax, dos_access_denied);
    // The highest handle of the table, and not open, since the one file opened above took a lower
    // one. Neither failing write may reach the device.
    r.bx = 19;
    EXPECT_EQ(dos_request(r).ax, dos_invalid_handle);
    EXPECT_EQ(written, "\a!");
}

// The device's refusal is the write's: a closed standard output is an
// invalid handle, a full disk or a broken pipe a write fault.
TEST_F(DosModel, ARefusedWriteFailsWithTheDevicesError) {
    // The device function reads this at each call, so one installed device can give a different
    // errno for each case.
    static int refusal = 0;
    set_stdout_device([](const uint8_t*, int) { return refusal; });
    registers r = write_request("\a");
    struct {
        int host_errno;
        uint16_t code;
    } cases[] = {{EBADF, dos_invalid_handle}, {ENOSPC, dos_write_fault}, {EPIPE, dos_write_fault}, {EIO, dos_write_fault}};
    for (const auto& c : cases) {
        refusal = c.host_errno;
        registers out = dos_request(r);
        EXPECT_TRUE(carry_set(out)) << c.host_errno;
        EXPECT_EQ(out.ax, c.code) << c.host_errno;
    }
}

// An open never waits on what is no file: a FIFO, a socket or a device that
// is not a tty is access denied, and the extended error (function 59h)
// suggests giving up; a directory is access denied with a retry suggested.
// What no retry can mend is to be given up on (action 4 after function
// 59h), what may pass is to be tried again (1); each keeps the host's reason
// for the sysop's log.
TEST_F(DosModel, PermanentRefusalsAreNotToBeTriedAgain) {
    ASSERT_EQ(mkfifo(scratch.at("FIFO").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", scratch.at("ZERO").c_str()), 0);
    ASSERT_EQ(symlink("LOOP", scratch.at("LOOP").c_str()), 0);
    scratch.folder("DIR");
    scratch.put("A.ARC", "a");
    struct {
        const char* name;
        uint16_t code;
        uint8_t action;  // BL after function 59h
        const char* reason;
    } cases[] = {
        {"FIFO", dos_access_denied, 4, "not a regular file"},
        {"ZERO", dos_access_denied, 4, "not a regular file"},
        {"DIR", dos_access_denied, 4, "is a directory"},
        {"LOOP", dos_path_not_found, 4, "too many levels of symbolic links"},
        {"A.ARC/X", dos_path_not_found, 4, "not a directory"},
        {"NONE/X.ARC", dos_path_not_found, 1, "no such file or directory"},
    };
    for (const auto& c : cases) {
        registers r = open_request(scratch.at(c.name));
        EXPECT_TRUE(carry_set(r)) << c.name;
        EXPECT_EQ(r.ax, c.code) << c.name;
        registers ask;
        ask.ax = 0x5900;
        registers answer = dos_request(ask);
        EXPECT_EQ(answer.ax, c.code) << c.name;
        EXPECT_EQ(low_byte(answer.bx), c.action) << c.name;
        EXPECT_STREQ(dos_failure_reason(), c.reason) << c.name;
    }
    // Every handle taken: a refusal that passes once one is closed.
    std::vector<uint16_t> held;
    for (int i = 0; i < file_handle_count; ++i) held.push_back(open_ok(scratch.at("A.ARC")));
    registers full = open_request(scratch.at("A.ARC"));
    EXPECT_EQ(full.ax, dos_too_many_open_files);
    registers ask;
    ask.ax = 0x5900;
    EXPECT_EQ(low_byte(dos_request(ask).bx), 1) << "to be tried again";
    EXPECT_STREQ(dos_failure_reason(), "too many open files");
}

// A file this user may not read: permission denied, for good.
TEST_F(DosModel, AFileThatMayNotBeReadIsRefusedForGood) {
    scratch.put("SECRET.ARC", "hidden");
    ASSERT_EQ(chmod(scratch.at("SECRET.ARC").c_str(), 0600), 0);
    std::string name = scratch.at("SECRET.ARC");
    std::string seen = run_as_nobody([&] {
        registers r = open_request(name);
        registers ask;
        ask.ax = 0x5900;
        registers answer = dos_request(ask);
        return std::to_string(r.ax) + " " + std::to_string(low_byte(answer.bx)) + " " + dos_failure_reason();
    });
    EXPECT_EQ(seen, "5 4 permission denied");
}

// Each direction is checked against the table itself: a vector set by function 25h is read
// directly, and one written directly is fetched by function 35h. A fault shared by both functions
// would therefore still show.
TEST_F(DosModel, VectorsAreGotAndSetInTheVectorTable) {
    registers set;
    set.ax = 0x250C;
    set.ds = 0xF000;
    set.dx = 0x1234;
    dos_request(set);
    EXPECT_EQ(read_vector(0x0C), (far_pointer{0xF000, 0x1234}));
    write_vector(0x0B, {0x0123, 0x4567});
    registers get;
    get.ax = 0x350B;
    get = dos_request(get);
    EXPECT_EQ(get.es, 0x0123);
    EXPECT_EQ(get.bx, 0x4567);
}

// Find-first with the attribute mask; the found name, or "error N".
std::string find_first(const std::string& name, uint16_t mask = 0x3F) {
    // Function 1Ah has to come first: it names the area where function 4Eh leaves its record, and
    // the found name is then read from that area as a zero-ended string.
    far_pointer record = program_data("dos_test_search", find_record_bytes);
    registers area;
    area.ax = 0x1A00;
    area.ds = record.segment;
    area.dx = record.offset;
    dos_request(area);
    registers r;
    r.ax = 0x4E00;
    r.cx = mask;
    place_dos_name(r, name);
    r = dos_request(r);
    if (carry_set(r)) return "error " + std::to_string(r.ax);
    return reinterpret_cast<const char*>(far_ptr(record.segment, uint16_t(record.offset + find_name_at)));
}

TEST_F(DosModel, FindFirstMatchesWildCardsInTheLastComponent) {
    scratch.folder("Arcs");
    // 70000 bytes do not fit 16 bits, so the size check below needs both words of the record's
    // size field.
    scratch.put("Arcs/Games.arc", std::string(70000, 'g'));
    scratch.folder("Arcs/Sub.dir");
    // Mask bit 10h admits folders: "ARCS" is found with it and gives error 2 without it. A missing
    // last component is error 2, a missing folder before it error 3. The found name keeps the case
    // it has on the host.
    struct {
        std::string name;
        uint16_t mask;
        std::string found;
    } cases[] = {
        {"Arcs/Games.arc", 0x3F, "Games.arc"},
        {"ARCS\\GAMES.ARC", 0x3F, "Games.arc"},
        {"arcs\\*.ARC", 0x3F, "Games.arc"},
        {"arcs\\G?MES.*", 0x3F, "Games.arc"},
        {"arcs\\*.DIR", 0x3F, "Sub.dir"},
        {"arcs\\*.DIR", 0x00, "error 2"},
        {"ARCS", 0x10, "Arcs"},
        {"ARCS", 0x00, "error 2"},
        {"arcs\\*.TXT", 0x3F, "error 2"},
        {"arcs\\*", 0x3F, "error 2"},  // no '.': only names without an extension
        {"NONE\\*.*", 0x3F, "error 3"},
        {"NONE\\X", 0x3F, "error 3"},
        {"arcs\\MISSING", 0x3F, "error 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(find_first(scratch.at(c.name), c.mask), c.found) << c.name;

    // Searched again because the table above ended on a failure; the record read below must be the
    // one for Games.arc.
    ASSERT_EQ(find_first(scratch.at("arcs\\games.arc")), "Games.arc");
    far_pointer record = program_data("dos_test_search", find_record_bytes);
    EXPECT_EQ(*far_ptr(record.segment, uint16_t(record.offset + find_attribute_at)), attribute_archive);
    // The size lies low word first: 70000 is 1 * 65536 + 4464.
    uint32_t size = peek_word(record.segment, uint16_t(record.offset + find_size_at)) |
                    uint32_t(peek_word(record.segment, uint16_t(record.offset + find_size_at + 2))) << 16;
    EXPECT_EQ(size, 70000u);
}

// On success AX is the segment of the memory; on failure it is the error code, and BX the largest
// block that could be had.
registers allocate(uint16_t paragraphs) {
    registers r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    return dos_request(r);
}

// Takes the segment that allocate returned, not that of the control block one paragraph below it.
registers release(uint16_t segment) {
    registers r;
    r.ax = 0x4900;
    r.es = segment;
    return dos_request(r);
}

// The largest free block, as function 48h reports it for a request too big.
uint16_t largest_free() {
    registers r = allocate(0xFFFF);
    EXPECT_TRUE(carry_set(r));
    EXPECT_EQ(r.ax, dos_insufficient_memory);
    return r.bx;
}

// Each block of memory follows a control block of one paragraph, which is why the first memory
// lies at pool_first_segment + 1 and the next blocks 100 + 1 and 200 + 1 further on.
TEST_F(DosModel, PoolIsAChainOfControlBlocks) {
    EXPECT_EQ(largest_free(), largest_pool_paragraphs);
    set_pool_paragraphs(1000);
    registers a = allocate(100), b = allocate(200), c = allocate(300);
    ASSERT_FALSE(carry_set(a) || carry_set(b) || carry_set(c));
    EXPECT_EQ(a.ax, pool_first_segment + 1);
    EXPECT_EQ(b.ax, a.ax + 101);
    EXPECT_EQ(c.ax, b.ax + 201);
    // "M" marks a control block with more after it; the word at offset 3 is the size in
    // paragraphs, without the control block.
    EXPECT_EQ(*far_ptr(uint16_t(a.ax - 1), 0), 'M');
    EXPECT_EQ(peek_word(uint16_t(b.ax - 1), 3), 200);
    // 600 paragraphs are held, and three more went to the control blocks of b, c and the free
    // tail. The first control block is not counted in the 1000.
    EXPECT_EQ(largest_free(), 1000 - 603);

    // A hole between two held blocks: the largest is the tail, then the hole.
    EXPECT_FALSE(carry_set(release(b.ax)));
    EXPECT_EQ(largest_free(), 397);
    // One paragraph more than the tail has: the hole of 200 and the tail of 397 do not lie
    // together, so they cannot serve it jointly.
    registers d = allocate(398);
    EXPECT_TRUE(carry_set(d));
    EXPECT_EQ(d.bx, 397);
    registers e = allocate(150);  // first fit: into the hole
    EXPECT_EQ(e.ax, b.ax);
    EXPECT_EQ(largest_free(), 397);

    // Freed in any order, the blocks join up again.
    for (uint16_t segment : {c.ax, a.ax, e.ax}) EXPECT_FALSE(carry_set(release(segment)));
    EXPECT_EQ(largest_free(), 1000);
    // Taking the full 1000 at the first segment shows that the control blocks between the pieces
    // were given back too.
    EXPECT_EQ(allocate(1000).ax, pool_first_segment + 1);
}

TEST_F(DosModel, FreeingWhatIsNotABlockFails) {
    set_pool_paragraphs(500);
    registers a = allocate(10);
    // A segment inside the block, one unrelated to it, and the control block itself. None is the
    // start of held memory, and the failed attempts must leave the real block free to be released
    // afterwards.
    for (uint16_t segment : {uint16_t(a.ax + 1), uint16_t(0x1234), uint16_t(pool_first_segment)}) {
        registers r = release(segment);
        EXPECT_TRUE(carry_set(r)) << std::hex << segment;
        EXPECT_EQ(r.ax, dos_invalid_block);
    }
    EXPECT_FALSE(carry_set(release(a.ax)));
}

TEST_F(DosModel, BrokenChainRefusesEveryRequest) {
    set_pool_paragraphs(100);
    registers a = allocate(10);
    *far_ptr(uint16_t(a.ax + 10), 0) = 'X';  // the control block after a's memory
    // The walk along the chain meets the damaged mark and gives error 7 with BX 0, so no size is
    // offered from a chain that cannot be followed. Release gives 7 as well, not the invalid block
    // code.
    registers r = allocate(50);
    EXPECT_TRUE(carry_set(r));
    EXPECT_EQ(r.ax, 7);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(release(uint16_t(a.ax + 11)).ax, 7);
}

TEST_F(DosModel, ZeroParagraphsAndAnExactFitAreGiven) {
    set_pool_paragraphs(50);
    // A request for nothing still succeeds and costs a control block, so 49 of the 50 paragraphs
    // are left.
    registers none = allocate(0);
    EXPECT_FALSE(carry_set(none));
    EXPECT_EQ(largest_free(), 49);
    registers all = allocate(49);
    EXPECT_FALSE(carry_set(all));
    // An exact fit leaves no room for a further control block, so this one becomes the last of the
    // chain, marked "Z", and even one paragraph more is refused.
    EXPECT_EQ(*far_ptr(uint16_t(all.ax - 1), 0), 'Z');
    EXPECT_EQ(largest_free(), 0);
    EXPECT_TRUE(carry_set(allocate(1)));
}

}  // namespace
