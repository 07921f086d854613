// One archive's turn in this process: the free-memory check before viewing.
#include <gtest/gtest.h>

#include "platform/dos/dos_memory.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"
#include "viewer/archive_listing.h"

namespace {

// The archive is an end marker with no members, which is enough to reach the view question. The
// first Enter answers that question and the second the filespec prompt, where there is one.
std::string turn_with_free_paragraphs(uint16_t paragraphs) {
    std::string dir = make_scratch();
    write_file(dir + "/T.ARC", arc_end());
    start_test_door("\r\r");
    set_pool_paragraphs(paragraphs);
    process_archive(dir + "/T.ARC");
    remove_scratch(dir);
    return door_output();
}

// The two pools are neighbouring sizes around the limit: 2063 paragraphs give 33008 bytes, and
// 2062 give 32992, which is 33000 less 8.
TEST(ProcessArchive, ViewingNeeds33000BytesInTheLargestBlock) {
    std::string enough = turn_with_free_paragraphs(33008 / 16);
    EXPECT_NE(enough.find(": View member filespec: (Enter)=*.*? "), std::string::npos) << enough;
    EXPECT_EQ(enough.find("more bytes of RAM"), std::string::npos) << enough;

    std::string short_by_8 = turn_with_free_paragraphs(32992 / 16);
    std::string question = "View text files in this archive: (Enter)=yes? \r\n";
    ASSERT_NE(short_by_8.find(question), std::string::npos) << short_by_8;
    // Compared to the end of the output, so no filespec prompt may follow the refusal.
    EXPECT_EQ(short_by_8.substr(short_by_8.find(question) + question.size()),
              "8 more bytes of RAM needed to allow text viewing!\r\n");
}

}  // namespace
