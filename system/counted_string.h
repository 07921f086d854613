// The counted string: at most N characters, the length held apart from them.
// Assigning a longer text keeps its first N characters. Emptying sets only the
// length: the characters beyond it keep what they held, which the line editor
// and the action prompt rely on. Characters are counted from 1.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// A view of a counted string lives no longer than the string: clang warns
// where one is kept from a temporary (a function's returned text).
#if defined(__has_cpp_attribute) && __has_cpp_attribute(clang::lifetimebound)
#define COUNTED_VIEW_BOUND [[clang::lifetimebound]]
#else
#define COUNTED_VIEW_BOUND
#endif

template <int N>
struct counted_string {
    static_assert(N > 0 && N <= 255, "a counted string holds 1 to 255 characters");
    static constexpr int16_t capacity = N;

    int16_t length = 0;
    uint8_t chars[N] = {};

    counted_string() = default;
    counted_string(std::string_view text) { assign(text); }
    template <int M>
    counted_string(const counted_string<M>& other) { assign(other.view()); }

    counted_string& operator=(std::string_view text) { assign(text); return *this; }
    template <int M>
    counted_string& operator=(const counted_string<M>& other) { assign(other.view()); return *this; }

    // Replaces the length and the first characters; the rest stay as they were.
    void assign(std::string_view text) {
        size_t n = text.size() < size_t(N) ? text.size() : size_t(N);
        std::memmove(chars, text.data(), n);
        length = int16_t(n);
    }

    // Appends as much of the text as fits.
    void append(std::string_view text) {
        size_t room = size_t(N - length);
        size_t n = text.size() < room ? text.size() : room;
        std::memmove(chars + length, text.data(), n);
        length = int16_t(length + n);
    }
    void append(uint8_t c) { if (length < N) chars[length++] = c; }

    // Character i, counted from 1; positions past the length read what they hold.
    uint8_t at(int i) const { return (i >= 1 && i <= N) ? chars[i - 1] : 0; }
    void set(int i, uint8_t c) { if (i >= 1 && i <= N) chars[i - 1] = c; }

    void clear() { length = 0; }
    bool empty() const { return length == 0; }

    std::string_view view() const COUNTED_VIEW_BOUND {
        return std::string_view(reinterpret_cast<const char*>(chars), size_t(length));
    }
    operator std::string_view() const COUNTED_VIEW_BOUND { return view(); }
};

// Equality of two texts as texts (length and characters).
template <int N>
bool operator==(const counted_string<N>& a, std::string_view b) { return a.view() == b; }

// The lengths the program uses.
using text12 = counted_string<12>;
using text20 = counted_string<20>;
using text50 = counted_string<50>;
using text64 = counted_string<64>;
using text80 = counted_string<80>;
using text128 = counted_string<128>;
using text255 = counted_string<255>;

// The first n characters of a text (all of it when shorter).
inline std::string_view cut_text(std::string_view text, size_t n) {
    return text.substr(0, text.size() < n ? text.size() : n);
}
