// The standard text output: the program's buffered local text output, a
// buffer of 128 characters and two hooks, one called when the buffer is full
// and one at the end of every write statement. The local screen binds both to
// console_write at start-up. Door output, the DOS error report and the fatal
// memory messages write here; nothing written here reaches the caller's line.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t text_output_size = 128;

// What a hook is handed: at most 128 characters. A write statement starts
// with the buffer empty, so its text is handed over where it stands, in
// parts of at most 128, without being copied; data then points into the
// text, which stays put until the hook returns.
struct text_output_buffer {
    const uint8_t* data;  // the characters held
    int16_t fill;         // how many
    // The writer vouches that every character but a closing carriage return
    // and line feed is 32 or above, so that the hook need not look for
    // controls among them.
    bool plain = false;
};

// A hook takes the buffer, empties it (fill 0) and returns 0 for success.
using text_output_hook = int16_t (*)(text_output_buffer& buffer);

// Binds the two hooks and empties the buffer. Unbound, text is dropped.
void bind_text_output(text_output_hook buffer_full, text_output_hook end_of_write);

// One write statement: the text, in parts of at most 128 characters.
void write_text(std::string_view text);
// write_text of a text (at most 128 characters) whose characters but a
// closing carriage return and line feed are all 32 or above: the hook is
// told so.
void write_plain_text(std::string_view text);
// One write statement of the text followed by carriage return and line feed.
void write_text_line(std::string_view text);

void reset_text_output();
