// The 128-character buffer between the program's writes and the local screen.
#include "system/text_output.h"

#include <cstring>

namespace {

uint8_t room[text_output_size] = {};      // the buffer's own characters, for a text built up in it
text_output_buffer buffer = {room, 0};    // characters not yet handed to the hook
text_output_hook full_hook = nullptr;     // called when the buffer is full
text_output_hook end_hook = nullptr;      // called at the end of every write

void hand_over(text_output_hook hook) {
    if (hook) hook(buffer);
    buffer = {room, 0};
}

// Copies the text into the buffer's room after what it holds.
void put(std::string_view text) {
    while (!text.empty()) {
        if (buffer.fill == text_output_size) hand_over(full_hook);
        size_t n = text.size() < size_t(text_output_size - buffer.fill) ? text.size()
                                                                         : size_t(text_output_size - buffer.fill);
        std::memcpy(room + buffer.fill, text.data(), n);
        buffer.fill = int16_t(buffer.fill + n);
        text.remove_prefix(n);
    }
}

}  // namespace

void bind_text_output(text_output_hook buffer_full, text_output_hook end_of_write) {
    full_hook = buffer_full;
    end_hook = end_of_write;
    buffer = {room, 0};
}

void write_text(std::string_view text) {
    // The buffer is empty at the start of every write: each full part is
    // handed over as it stands, and the last part, full or not, at the end.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(text.data());
    size_t left = text.size();
    while (left > size_t(text_output_size)) {
        buffer = {at, text_output_size};
        hand_over(full_hook);
        at += text_output_size;
        left -= size_t(text_output_size);
    }
    buffer = {left > 0 ? at : room, int16_t(left)};
    hand_over(end_hook);
}

void write_plain_text(std::string_view text) {
    if (text.size() > size_t(text_output_size)) return write_text(text);
    buffer = {reinterpret_cast<const uint8_t*>(text.data()), int16_t(text.size()), true};
    hand_over(end_hook);
}

void write_text_line(std::string_view text) {
    put(text);
    put("\r\n");
    hand_over(end_hook);
}

void reset_text_output() {
    buffer = {room, 0};
    full_hook = nullptr;
    end_hook = nullptr;
}
