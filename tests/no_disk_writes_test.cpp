// Nothing is ever written to disk: a whole visit (the listing, the view of
// every member, the closing) traced with strace opens no file for writing,
// creates, removes or renames nothing, and writes only to standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/support/arc_builder.h"

namespace {

TEST(NoDiskWrites, AWholeVisitOpensNothingForWriting) {
    if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
    std::string dir = make_scratch();
    // View every member, page on at every More prompt, then leave.
    std::string keys = "\r\r";
    for (int i = 0; i < 20; ++i) keys += "v\r\r\r\r\r\r\r";
    write_file(dir + "/keys", keys);
    std::string command = "cd " + dir + " && strace -f -qq -e trace=%file,write,%desc -o trace.log " VOSKO_BINARY
                          " " VOSKO_SOURCE_DIR "/samples/DEMO.ARC < keys > transcript 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream trace(dir + "/trace.log");
    std::string transcript = read_whole_file(dir + "/transcript");
    ASSERT_NE(transcript.find("[View]"), std::string::npos);

    std::regex open_call(R"((open|openat|creat|open_by_handle_at)\(.*\b(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND)\b)");
    std::regex changing_call(R"(^\d+ +(mkdir|mkdirat|unlink|unlinkat|rmdir|rename|renameat2?|link|linkat|symlink|symlinkat|truncate|ftruncate|chmod|fchmod|fchmodat|chown|utimensat|mknod|mknodat)\()");
    std::regex write_call(R"(^\d+ +(write|writev|pwrite64|pwritev2?)\((\d+),)");
    std::string line;
    int lines = 0;
    while (std::getline(trace, line)) {
        ++lines;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(line, open_call)) << line;
        EXPECT_FALSE(std::regex_search(line, changing_call)) << line;
        if (std::regex_search(line, m, write_call)) {
            EXPECT_EQ(m[2].str(), "1") << line;
        }
    }
    EXPECT_GT(lines, 10);
    remove_scratch(dir);
}

}  // namespace
