// The prompts' word parsing and answer reading, typed through the keyboard model.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/prompts.h"
#include "tests/support/test_door.h"

namespace {

// Drives next_word on plain lines, then take_word and read_answer through the shared stacked_input
// and parsed_word, which start_test_door precedes.
TEST(Prompts, NextWord) {
    // One separator goes with the word, so "A  B" leaves " B"; leading blanks are skipped, but a
    // leading ; gives an empty word.
    struct {
        std::string line, word, rest;
    } cases[] = {
        {"  VIEW;X", "VIEW", "X"}, {";X", "", "X"}, {"A  B", "A", " B"}, {" B", "B", ""},
        {"", "", ""},              {"ONE,TWO", "ONE", "TWO"},         {"WORD", "WORD", ""},
    };
    for (const auto& c : cases) {
        text255 line(c.line);
        EXPECT_EQ(next_word(line).view(), c.word) << c.line;
        EXPECT_EQ(line.view(), c.rest) << c.line;
    }
}

TEST(Prompts, TakeWordOnAnEmptyLineGivesZeros) {
    start_test_door();
    stacked_input = "";
    parsed_word = "LEFTOVER";
    take_word();
    EXPECT_EQ(parsed_word.length, 0);
    // An empty length alone could still leave letters of LEFTOVER behind it.
    EXPECT_EQ(parsed_word.at(1), 0);
    EXPECT_EQ(parsed_word.at(2), 0);
}

TEST(Prompts, ReadAnswerBlanksThePromptAndTheAnswer) {
    start_test_door("ns\r");
    door_output();
    read_answer(56);
    // 58 blanks: 56 for the prompt width passed in, plus the two keys echoed.
    EXPECT_EQ(door_output(), "ns\r" + std::string(58, ' ') + "\r");
    EXPECT_EQ(stacked_input.view(), "NS");
}

}  // namespace
