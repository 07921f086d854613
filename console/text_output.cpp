// The 128-character buffer between the program's writes and the local screen.
#include "console/text_output.h"

#include <cstring>

namespace {

text_output_buffer buffer = {};           // characters not yet handed to the hook
text_output_hook full_hook = nullptr;     // called when the buffer is full
text_output_hook end_hook = nullptr;      // called at the end of every write

void hand_over(text_output_hook hook) {
    if (hook)
        hook(buffer);
    buffer.fill = 0;
}

void put(std::string_view text) {
    while (!text.empty()) {
        if (buffer.fill == text_output_size) hand_over(full_hook);
        size_t room = size_t(text_output_size - buffer.fill);
        size_t n = text.size() < room ? text.size() : room;
        std::memcpy(buffer.data + buffer.fill, text.data(), n);
        buffer.fill = int16_t(buffer.fill + n);
        text.remove_prefix(n);
    }
}

}  // namespace

void bind_text_output(text_output_hook buffer_full, text_output_hook end_of_write) {
    full_hook = buffer_full;
    end_hook = end_of_write;
    buffer.fill = 0;
}

void write_text(std::string_view text) {
    put(text);
    hand_over(end_hook);
}

void write_text_line(std::string_view text) {
    put(text);
    put("\r\n");
    hand_over(end_hook);
}

void reset_text_output() {
    buffer.fill = 0;
    full_hook = nullptr;
    end_hook = nullptr;
}
