// generated_text: a small linear congruential generator, so that a seed gives
// the same text everywhere.
#include "tests/support/generated_text.h"

#include <array>

namespace {

// The whole state is one 32-bit number that wraps on overflow, so the text depends on the seed and
// on the order of the draws. An added or moved draw changes everything after it.
struct generator {
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low eight bits are dropped because they repeat after short periods in such a
        // generator. The result is 0 to n - 1, and n must not be 0.
        return (state >> 8) % n;
    }
};

constexpr std::array<const char*, 24> words = {
    "the", "board", "caller", "archive", "member", "winter", "line", "modem", "night", "sysop", "file", "door",
    "text", "page", "more", "light", "harbour", "number", "of", "and", "to", "a", "in", "is"};

void prose_line(generator& g, std::string& out) {
    switch (g.next(12)) {
    case 0: out += std::string(20 + g.next(50), '-'); break;
    case 1: break;
    default: {
        // The loop stops at the first word that reaches width, so a line can overshoot: at most 70
        // characters, a word of 7 and a gap of 31, 108 in all.
        size_t width = 20 + g.next(52);
        std::string line = g.next(4) == 0 ? "\t" : "";
        while (line.size() < width) {
            line += words[g.next(words.size())];
            line += g.next(10) == 0 ? std::string(2 + g.next(30), ' ') : " ";
        }
        out += line;
    }
    }
    out += "\r\n";
}

void skewed_line(generator& g, std::string& out) {
    static const char letters[] = "eeeeeeeeeeeetttttttttaaaaaaaaooooooiiiiiinnnnnnsssssshhhhrrrrddlluucmfwypvbgkjqxz     ";
    // The - 1 keeps the string's terminating zero out of the draw.
    for (uint32_t i = 20 + g.next(50); i > 0; --i) out += letters[g.next(sizeof letters - 1)];
    out += "\r\n";
}

void every_byte_line(generator& g, std::string& out) {
    for (uint32_t i = g.next(70); i > 0; --i) {
        uint32_t pick = g.next(226);
        // Picks 0 and 1 give backspace and tab; 2 to 225 give 32 to 255, so no line feed or
        // carriage return falls inside a line.
        out += char(pick == 0 ? 8 : pick == 1 ? 9 : 30 + pick);
    }
    if (g.next(2) == 0) out += std::string(3 + g.next(120), char(32 + g.next(224)));
    out += '\n';
}

}  // namespace

std::string generated_text(text_kind kind, size_t bytes, uint32_t seed) {
    generator g{seed};
    std::string out;
    // Only whole lines are added, so the text may run past bytes; 0 gives an empty text.
    while (out.size() < bytes) {
        if (kind == text_kind::prose) prose_line(g, out);
        if (kind == text_kind::skewed) skewed_line(g, out);
        if (kind == text_kind::every_byte) every_byte_line(g, out);
    }
    return out;
}
