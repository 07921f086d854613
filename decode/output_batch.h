// Decoded strings gathered for the text filter and passed on many at a time,
// with every effect a decoder's own passing of each string would have had:
//
// - when a string's values set the aborted flag, the rest of that string is
//   still passed on and nothing after it (the decoder then ends, as its test
//   of the flag before the next code or symbol would have made it);
// - when they stop the member's output, what follows is what the decoder
//   would still have decoded from the stored bytes it held: the rest of the
//   string (static LZW), the rest of the code group (dynamic LZW, which
//   marks where each group's strings end) or the symbols whose bits end in
//   the same byte (squeezed). Nothing of it is shown, but the run-length
//   stage's previous value carries over into the next view;
// - the text filter's refusal looks at how many stored bytes the member has
//   left, and within the last ten it must see the count of the moment
//   (text/last_ten_bytes.h), and a read of the archive file has effects of
//   its own (its end stops the archive, a DOS call is an interrupt point):
//   the strings gathered are passed on before any read that could reach the
//   last ten bytes or needs the file, so that only bytes the member stream's
//   buffer already holds are taken ahead of them.
//
// The strings stay in the batch's history after they are passed on, so that
// an LZW decoder can copy a string it laid down before instead of walking
// its chain again. The squeezed decoder adds one symbol at a time, each its
// own string, with the bits its code took.
#pragma once

#include <cstdint>
#include <cstring>

#include "archive/member_stream.h"
#include "text/last_ten_bytes.h"
#include "text/text_filter.h"

enum class output_path { direct, run_length };  // to emit, or to unpack_rle
enum class after_stop { rest_of_string, rest_of_group, rest_of_byte };

// An empty batch and history for the path.
void start_batch(output_path path, after_stop rule);

// The strings laid down so far end a code group (rest_of_group); false
// when the batch must be passed on before the next group's strings, having
// no room to mark where they end.
bool end_group();

// Passes the strings gathered on; false when the decoder ends (the aborted
// flag was set, or the output stopped where no more is decoded).
bool pass_batch();
// pass_batch before reading up to n (1 or more) stored bytes, unless they may
// be taken ahead of the filter from the buffer (last_ten_bytes.h); true when
// nothing needed to be passed.
inline bool pass_batch_before_reading(int n) {
    return (n <= pulls_above_last_ten() && n <= stored_bytes_ready()) || pass_batch();
}

// The history, declared here only for the inline paths below.
constexpr int history_bytes = 1 << 18;  // strings laid down, passed on or not
constexpr int history_spare = 16;       // past its end, for copies a block at a time
constexpr int batch_strings = 4096;     // strings (or symbols) a batch holds at most
extern uint8_t batch_history[history_bytes + history_spare];
extern int batch_fill;                 // bytes the history holds
extern int batch_start;                // the first of them not yet passed on
extern int batch_ends[batch_strings];  // the offset after each string not yet passed
extern int batch_strings_held;         // strings not yet passed
extern uint8_t symbol_bits[batch_strings];  // the bits of each symbol's code, from batch_start on
extern uint64_t history_start;         // the place of batch_history[0]

// batch_room when the string does not fit.
uint8_t* batch_room_again(int length);

// Where a string of length bytes (1 to 8192) goes; the strings gathered so
// far are passed on first when it does not fit. Null when the decoder ends.
// Up to 16 bytes past the string may be written over.
inline uint8_t* batch_room(int length) {
    if (batch_fill + length <= history_bytes && batch_strings_held < batch_strings) return batch_history + batch_fill;
    return batch_room_again(length);
}
// The string laid down at the room last given is complete.
inline void add_to_batch(int length) {
    batch_fill += length;
    batch_ends[batch_strings_held++] = batch_fill;
}

// A string walked onto a stack, last byte first (n bytes up from stack), into
// the batch in order; false when the decoder ends.
bool add_reversed(const uint8_t* stack, int n);

// The squeezed decoder's symbols: room for how many more before the batch
// must be passed on, where they go, and the symbols written there with the
// bits of their codes (symbol_bits from the batch's start on).
inline int symbol_room() {
    int by_history = history_bytes - batch_fill, by_batch = batch_strings - (batch_fill - batch_start);
    return by_history < by_batch ? by_history : by_batch;
}
inline uint8_t* symbols_at() { return batch_history + batch_fill; }
inline uint8_t* symbol_bits_at() { return symbol_bits + (batch_fill - batch_start); }
inline void add_symbols(int n) { batch_fill += n; }
// The bits held of the current byte when the next batch starts (0 to 7),
// from which a stop finds where the byte ends.
void start_symbol_batch(int bits_in_byte);
// Makes symbol_room at least 1; false when the decoder ends.
bool make_symbol_room();

// The place in the history of the next string to be laid down, counted over
// the whole member.
inline uint64_t history_place() { return history_start + uint64_t(batch_fill); }
// A place the history never holds.
constexpr uint64_t nowhere = ~uint64_t(0);
// A place kept in 32 bits by a decoder's table, as an offset from where the
// history started when the offset was taken (from); not_held for a place
// the history does not hold. A decoder counts its offsets anew when the
// history starts again (history_start moves).
constexpr uint32_t not_held = UINT32_MAX;
inline uint32_t history_offset(uint64_t place, uint64_t from) {
    return place == nowhere || place < from || place - from >= not_held ? not_held : uint32_t(place - from);
}
inline uint64_t history_place_at(uint32_t offset, uint64_t from) { return offset == not_held ? nowhere : from + offset; }
// The length bytes laid down at place, while the history still holds them;
// null once they are gone.
inline const uint8_t* from_history(uint64_t place, int length) {
    uint64_t offset = place - history_start;  // wraps to a huge offset below the start
    return offset < uint64_t(batch_fill) && offset + uint64_t(length) <= uint64_t(batch_fill)
               ? batch_history + offset
               : nullptr;
}
// Copies length bytes from the history to the room given, sixteen at a time:
// the room lies after every byte the copy reads that it needs.
inline void copy_from_history(uint8_t* room, const uint8_t* earlier, int length) {
    for (int at = 0; at < length; at += 16) {
        uint8_t block[16];  // read whole before it is written: the two may overlap past the string
        std::memcpy(block, earlier + at, sizeof block);
        std::memcpy(room + at, block, sizeof block);
    }
}

// The common-code loops' string of known length, into the room at the
// history's fill: copied from where it lies in the history (place, counted
// from history) when it lies there whole before the room, else laid down by
// lay_down; with repeat the first byte of the string before (repeated)
// follows it. Returns the string's own first byte.
template <uint8_t (*lay_down)(int code, int length, uint8_t* room)>
[[gnu::always_inline]] inline uint8_t lay_known_string(int code, int length, uint8_t* history, bool in_history,
                                                      uint32_t place, uint8_t* room, bool repeat, uint8_t repeated) {
    uint8_t first;
    if (in_history) {
        first = history[place];
        copy_from_history(room, history + place, length);
    } else {
        first = lay_down(code, length, room);
    }
    if (repeat) room[length] = repeated;  // after the copy, which may write past the string
    return first;
}

// An LZW string into the batch. With its length known, it is copied from
// the history while that still holds it where it was laid down before
// (last_place), else laid down by lay_down (which returns its first byte);
// with repeat_first the decoder's first byte of the string before follows
// it. With no length known, the strings gathered are passed on first and
// walk puts it onto the decoder's output stack, bounded, and into the batch
// (false with stack_full set when the stack filled, which is reported here).
// first_byte becomes the string's own first byte; place (and last_place)
// where it now lies. False when the decoder ends.
template <uint8_t (*lay_down)(int code, int length, uint8_t* room),
          bool (*walk)(int16_t code, bool repeat_first, uint16_t& first_byte, bool& stack_full)>
inline bool add_lzw_string(int16_t code, int length, bool repeat_first, uint16_t& first_byte, uint64_t& last_place,
                           uint64_t& place) {
    if (length == 0) {
        place = nowhere;
        bool stack_full = false;
        if (pass_batch() && walk(code, repeat_first, first_byte, stack_full)) return true;
        if (stack_full) report_invalid_archive();
        return false;
    }
    uint8_t* room = batch_room(length + repeat_first);
    if (!room) return false;
    place = history_place();
    uint8_t repeated = uint8_t(first_byte);
    if (const uint8_t* earlier = from_history(last_place, length)) {
        copy_from_history(room, earlier, length);
        first_byte = room[0];
    } else {
        first_byte = lay_down(code, length, room);
    }
    if (repeat_first) room[length] = repeated;  // after the copy, which may write past the string
    last_place = place;
    add_to_batch(length + repeat_first);
    return true;
}
