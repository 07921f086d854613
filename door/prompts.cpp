// prompt, ask, read_answer and the word-by-word reading of an answer line.
#include "door/prompts.h"

#include <cstring>

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/line_editor.h"
#include "system/text_helpers.h"

// Shows questions and keeps the upper-cased answer line. take_word cuts one word per call off its
// front, so the words left can answer later questions until ask or read_answer reads a new line
// over them.
text255 stacked_input;
text255 parsed_word;

namespace {

bool is_delimiter(uint8_t c) { return c == ' ' || c == ';' || c == ','; }

// The line without its first n characters.
void drop_front(text255& line, int n) {
    // next_word passes length + 1 when no delimiter ended the word; that empties the line.
    if (n >= line.length) {
        line.length = 0;
        return;
    }
    std::memmove(line.chars, line.chars + n, size_t(line.length - n));
    line.length = int16_t(line.length - n);
}

}  // namespace

void prompt(std::string_view text, std::string_view hint) {
    if (aborted) return;
    text255 line(text);
    line.append(" ");
    line.append(hint);
    display(line);
}

void ask(std::string_view text, std::string_view hint) {
    prompt(text, hint);
    read_line(stacked_input, 255);
    upcase_ascii(stacked_input);
    newline();
}

void read_answer(int16_t max) {
    read_line(stacked_input, max);
    upcase_ascii(stacked_input);
    erase_columns(int16_t(max + stacked_input.length));
}

void erase_columns(int16_t n) {
    display_char('\r');
    display_spaces(n);
    display_char('\r');
}

text255 next_word(text255& line) {
    // Only blanks are skipped here: "A,,B" gives A, an empty word, then B.
    int blanks = 0;
    while (blanks < line.length && line.at(blanks + 1) == ' ') ++blanks;
    drop_front(line, blanks);
    int i = 1;
    while (i <= line.length && !is_delimiter(line.at(i))) ++i;
    text255 word(line.view().substr(0, size_t(i - 1)));
    // The delimiter goes too: for "NO;Y" i stops at 3, the word is "NO" and "Y" remains.
    drop_front(line, i);
    return word;
}

void take_word() {
    // Cleared first so that a shorter word leaves nothing of the previous one behind it.
    parsed_word = text255();
    parsed_word.assign(next_word(stacked_input).view());
}

void reset_prompts() {
    stacked_input = text255();
    parsed_word = text255();
}
