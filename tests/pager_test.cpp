// The More prompt: where it comes, its answers, and the erased prompt line.
#include <gtest/gtest.h>

#include "decode/unpack.h"
#include "door/door_state.h"
#include "door/prompts.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"
#include "text/pager.h"
#include "text/text_filter.h"

namespace {

std::string numbered_lines(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

// What the view of the same numbered_lines range sends to the caller: each LF of the member
// becomes CR LF.
std::string shown_lines(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// The prompt as shown with the echo of the typed answer, and its line blanked.
std::string more_prompt(const std::string& typed) {
    // minutes_left is read when this is called, so the expected text must be built after the view
    // has run. The blanks are a fixed 56 plus the typed length: with a two-digit minutes_left the
    // prompt is 54 columns, so they cover it with two to spare.
    return "(" + std::to_string(minutes_left) + " left) More: (Enter) or (Y)es, (N)o, (NS)non-stop? " + typed +
           "\r" + std::string(56 + typed.size(), ' ') + "\r";
}

std::string view_lines(int count, const std::string& keys) {
    start_test_door(keys);
    arc_member m;
    m.data = numbered_lines(1, count);
    open_test_archive archive(arc_entry(m) + arc_end());
    // Drops what has been shown so far, so that the returned text is the view alone.
    door_output();
    restart_line_count();  // as before every view
    unpack_member();
    return door_output();
}

// With 80 lines, the NS case has 59 left after the prompt, more than two pages, so a prompt that
// still came would show in the output.
TEST(Pager, AnswersAtTheMorePrompt) {
    struct {
        const char* what;
        std::string keys;
        int lines;
        std::string typed;
        std::string after_prompt;
    } cases[] = {
        {"Enter goes on for another page", "\r", 30, "", shown_lines(22, 30) + "\r\n"},
        {"Y goes on too", "y\r", 25, "y", shown_lines(22, 25) + "\r\n"},
        {"N stops the member", "n\r", 30, "n", "\r\n"},
        {"NO stops it as well", "NO\r", 30, "NO", "\r\n"},
        {"NS shows the rest without stopping", "ns\r", 80, "ns", shown_lines(22, 80) + "\r\n"},
    };
    for (const auto& c : cases) {
        std::string out = view_lines(c.lines, c.keys);
        EXPECT_EQ(out, shown_lines(1, 21) + more_prompt(c.typed) + c.after_prompt) << c.what;
    }
}

TEST(Pager, TheNextPageIsTwentyOneLinesLater) {
    std::string out = view_lines(45, "\r\r");
    EXPECT_EQ(out, shown_lines(1, 21) + more_prompt("") + shown_lines(22, 42) + more_prompt("") +
                       shown_lines(43, 45) + "\r\n");
}

// Y answers this prompt, and the rest of the typed line stays in stacked_input without the space
// that parted them.
TEST(Pager, WordsAfterTheFirstStayForLaterPrompts) {
    view_lines(30, "Y *.TXT\r");
    EXPECT_EQ(stacked_input.view(), "*.TXT");
}

// Even the last line is followed by a prompt, so two lines use two of the three Enters.
TEST(Pager, PageLengthZeroPromptsAtEveryLine) {
    start_test_door("\r\r\r");
    page_length = 0;
    arc_member m;
    m.data = numbered_lines(1, 2);
    open_test_archive archive(arc_entry(m) + arc_end());
    door_output();
    unpack_member();
    EXPECT_EQ(door_output(), "line 1\r\n" + more_prompt("") + "line 2\r\n" + more_prompt("") + "\r\n");
}

}  // namespace
