// Nothing is ever written to disk: a whole visit (the listing, the view of
// every member, the closing) traced with strace opens no file for writing,
// creates, removes or renames nothing, and writes only to standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/arc_builder.h"

namespace {

TEST(NoDiskWrites, AWholeVisitOpensNothingForWriting) {
    if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
    std::string dir = make_scratch();
    // View every member, page on at every More prompt, then leave.
    std::string keys = "\r\r";
    for (int i = 0; i < 20; ++i) keys += "v\r\r\r\r\r\r\r";
    write_file(dir + "/keys", keys);
    // A sanitizer build's leak checker cannot run under the tracer.
    std::string command = "cd " + dir + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=%file,write,%desc -o trace.log " VOSKO_BINARY
                          " " VOSKO_SOURCE_DIR "/samples/DEMO.ARC < keys > transcript 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream trace(dir + "/trace.log");
    std::string transcript = read_whole_file(dir + "/transcript");
    ASSERT_NE(transcript.find("[View]"), std::string::npos);

    const std::set<std::string> opening = {"open", "openat", "creat", "open_by_handle_at"};
    const std::set<std::string> changing = {"mkdir",   "mkdirat", "unlink",    "unlinkat",  "rmdir",    "rename",
                                            "renameat", "renameat2", "link",    "linkat",    "symlink",  "symlinkat",
                                            "truncate", "ftruncate", "chmod",   "fchmod",    "fchmodat", "chown",
                                            "utimensat", "mknod",    "mknodat"};
    const std::set<std::string> writing = {"write", "writev", "pwrite64", "pwritev", "pwritev2"};
    std::string line;
    int lines = 0;
    while (std::getline(trace, line)) {
        ++lines;
        // "<pid> <call>(<arguments>) = <result>"
        size_t name_start = line.find_first_not_of("0123456789 ");
        size_t paren = line.find('(');
        if (name_start == std::string::npos || paren == std::string::npos || paren < name_start) continue;
        std::string call = line.substr(name_start, paren - name_start);
        if (opening.count(call)) {
            for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
                EXPECT_EQ(line.find(flag), std::string::npos) << line;
        }
        EXPECT_EQ(changing.count(call), 0u) << line;
        if (writing.count(call)) {
            EXPECT_EQ(line.substr(paren + 1, line.find(',', paren) - paren - 1), "1") << line;
        }
    }
    EXPECT_GT(lines, 10);
    remove_scratch(dir);
}

}  // namespace
