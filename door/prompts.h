// Prompts and answers: a question and its answer line, and the stacked input
// line from which answers are taken one word at a time, so that one line can
// answer several questions.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/counted_string.h"

// The caller's last answer line, upper-cased; take_word removes words from
// its front.
extern text255 stacked_input;
// The word last taken; every character past its length is 0.
extern text255 parsed_word;

// Unless the run is aborted: the text, a blank and the hint, as one display.
void prompt(std::string_view text, std::string_view hint);
// prompt, a line of up to 255 characters into the stacked input, upper-cased,
// then newline.
void ask(std::string_view text, std::string_view hint);
// A line of up to max characters into the stacked input, upper-cased, then
// the prompt line blanked.
void read_answer(int16_t max);
// Carriage return, n blanks, carriage return.
void erase_columns(int16_t n);
// Cuts the first word (ended by a blank, ';' or ',') off the line.
text255 next_word(text255& line);
// The next word of the stacked input becomes the parsed word.
void take_word();

void reset_prompts();
