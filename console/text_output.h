// The standard text output: the program's buffered local text output, a
// buffer of 128 characters and two hooks, one called when the buffer is full
// and one at the end of every write statement. The local screen binds both to
// console_write at start-up. Door output, the DOS error report and the fatal
// memory messages write here; nothing written here reaches the caller's line.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t text_output_size = 128;

struct text_output_buffer {
    uint8_t data[text_output_size];
    int16_t fill;  // characters held
};

// A hook takes the buffer, empties it (fill 0) and returns 0 for success.
using text_output_hook = int16_t (*)(text_output_buffer& buffer);

// Binds the two hooks and empties the buffer. Unbound, text is dropped.
void bind_text_output(text_output_hook buffer_full, text_output_hook end_of_write);

// One write statement: the text, in parts of at most 128 characters.
void write_text(std::string_view text);
// One write statement of the text followed by carriage return and line feed.
void write_text_line(std::string_view text);

void reset_text_output();
