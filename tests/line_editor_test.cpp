// The line editor, typed through the keyboard model.
#include <gtest/gtest.h>

#include "console/local_screen.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/line_editor.h"
#include "door/prompts.h"
#include "platform/bios/bios_keyboard.h"
#include "tests/support/test_door.h"

namespace {

TEST(LineEditor, EditingCases) {
    struct {
        const char* what;
        std::string keys;
        int16_t max;
        std::string result;  // the target's characters within its length
        uint8_t first_char;  // character 1, also past the length
        std::string echo;
        bool aborted;
    } cases[] = {
        {"max 1, Enter alone keeps the S behind the length", "\r", 1, "", 'S', "", false},
        {"max 1, V backspace Enter", "V\b\r", 1, "", 'V', "V\b \b", false},
        {"max 1, a second character is ignored", "VX\r", 1, "V", 'V', "V", false},
        {"delete erases like backspace", "AB\x7F\r", 5, "A", 'A', "AB\b \b", false},
        {"backspace on an empty line shows nothing", "\b\r", 5, "", 'S', "", false},
        {"Ctrl-C after ABC ends the line with ABC", "ABC\x03", 5, "ABC", 'A', "ABC", true},
        {"non-printable keys are ignored", "\x01\x1B\xE9Q\r", 5, "Q", 'Q', "Q", false},
        {"max 0 takes one key as the whole line", "Z", 0, "Z", 'Z', "Z", false},
        {"the end of the keys is Ctrl-C", "AB", 5, "AB", 'A', "AB", true},
    };
    for (const auto& c : cases) {
        start_test_door(c.keys);
        // Drops what starting the door wrote, so the later call returns the echo alone.
        door_output();
        // The starting S makes a cleared length visible: after Enter alone the view is empty, yet
        // character 1 is still S.
        text20 target("S");
        read_line(target, c.max);
        EXPECT_EQ(target.view(), c.result) << c.what;
        // Reads the slot whatever the length says. After V, backspace, Enter the length is 0 but
        // the slot holds V, so erasing shortens the line without wiping it.
        EXPECT_EQ(target.at(1), c.first_char) << c.what;
        EXPECT_EQ(door_output(), c.echo) << c.what;
        EXPECT_EQ(aborted, c.aborted) << c.what;
    }
}

TEST(LineEditor, AbortedRunAnswersTheAbortMarkerAtOnce) {
    start_test_door("ABC\r");
    // With the abort set before the question, the waiting ABC is never taken as the answer: only a
    // line end is shown, neither question nor hint, and the marker byte alone is stacked.
    abort_visit();
    ask("Question:", "hint? ");
    EXPECT_EQ(door_output(), "\r\n");
    EXPECT_EQ(stacked_input.view(), "\xE3");
}

TEST(LineEditor, EchoAtColumn79StartsANewLine) {
    start_test_door("AB\r");
    // A lands in column 78 and moves the cursor to 79, so B appears on a fresh line. The break is
    // only shown; the target still holds AB.
    goto_xy(78, 23);
    door_output();
    text20 target;
    read_line(target, 5);
    EXPECT_EQ(door_output(), "A\r\nB");
    EXPECT_EQ(line_counter, 2);
    EXPECT_EQ(target.view(), "AB");
}

TEST(LineEditor, AKeySavedDuringOutputIsLostToALiveKey) {
    start_test_door("\r");
    type_ahead = "X";
    // The pushed Y is read ahead of the scripted Enter, which then ends the line; the saved X
    // appears nowhere in it.
    push_key('Y', 0x15);
    text20 target;
    read_line(target, 5);
    EXPECT_EQ(target.view(), "Y");
}

TEST(LineEditor, SavedKeysAnswerBeforeTheKeyboard) {
    start_test_door("\r");
    type_ahead = "OK";
    text20 target;
    read_line(target, 5);
    EXPECT_EQ(target.view(), "OK");
}

TEST(LineEditor, CursorUpTypesItsScanCodeAsH) {
    start_test_door("\r");
    // Character 0 marks an extended key. Its scan code 72 is also the ASCII code of H, which is
    // what the line receives.
    push_key(0, 72);
    text20 target;
    read_line(target, 5);
    EXPECT_EQ(target.view(), "H");
}

TEST(LineEditor, CtrlBShowsStackAndHeapFigures) {
    // The literal is split because B is a hex digit: unsplit, \x02B would be one escape.
    start_test_door("A\x02" "B\r");
    door_output();
    text20 target;
    read_line(target, 5);
    std::string echo = door_output();
    ASSERT_EQ(echo.substr(0, 1), "A");
    // The figures lie between the echoed A and the first line end, hence the start at 1 and the
    // length less 1.
    std::string figures = echo.substr(1, echo.find("\r\n") - 1);
    EXPECT_EQ(echo.substr(1 + figures.size()), "\r\nB");
    size_t slash = figures.find('/');
    ASSERT_NE(slash, std::string::npos) << figures;
    EXPECT_GT(std::stoul(figures.substr(0, slash)), 0u);
    EXPECT_EQ(figures.find_first_not_of("0123456789/"), std::string::npos) << figures;
    EXPECT_EQ(target.view(), "AB");
}

}  // namespace
