// The batch: its history of bytes, where each string not yet passed ends
// (or the bits of each symbol), the path they take and what follows a stop.
#include "decode/output_batch.h"

#include <algorithm>

#include "decode/run_length.h"
#include "door/door_state.h"

uint8_t batch_history[history_bytes + history_spare];
int batch_fill = 0;
int batch_start = 0;
int batch_ends[batch_strings];
int batch_strings_held = 0;
uint8_t symbol_bits[batch_strings];
uint64_t history_start = 0;

namespace {

output_path path = output_path::direct;
after_stop rule = after_stop::rest_of_string;
int first_byte_bits = 0;  // bits of the current byte held when the symbol batch started
// Where each code group's strings end, for the groups ended since the
// batch was last passed on (a batch reads at most one buffer's groups).
constexpr int batch_groups = 128;
int group_ends[batch_groups];
int groups_held = 0;

int pass_until_ended(const uint8_t* at, int n) {
    return path == output_path::direct ? emit_run_until_ended(at, n) : unpack_rle_run_until_ended(at, n);
}

void pass_whole(const uint8_t* at, int n) {
    if (path == output_path::direct)
        emit_run(at, n);
    else
        unpack_rle_run(at, n);
}

// The end of the string that holds the byte at offset (from the history's
// start) taken - 1, among the count strings of the batch.
int end_of_string(int taken, int count) { return *std::lower_bound(batch_ends, batch_ends + count, taken); }

// After a stop at symbol `stopped` of the batch's symbols, the
// symbols whose codes end in the same byte; false when any of the batch's
// symbols lie beyond it, which are not decoded.
bool pass_rest_of_byte(const uint8_t* batch, int stopped, int symbols) {
    int bits = 0;
    for (int i = 0; i <= stopped; ++i) bits += symbol_bits[i];
    int byte_end = first_byte_bits;
    while (byte_end < bits) byte_end += 8;
    int i = stopped + 1;
    for (; i < symbols && bits + symbol_bits[i] <= byte_end; ++i) bits += symbol_bits[i];
    pass_whole(batch + stopped + 1, i - stopped - 1);
    return i == symbols;
}

// An empty history after the strings it held.
bool start_history_again() {
    if (!pass_batch()) return false;
    history_start += uint64_t(batch_fill);
    batch_fill = batch_start = 0;
    return true;
}

}  // namespace

void start_batch(output_path which, after_stop after) {
    path = which;
    rule = after;
    batch_fill = batch_start = 0;
    history_start = 0;
    batch_strings_held = 0;
    first_byte_bits = 0;
    groups_held = 0;
}

bool end_group() {
    if (batch_fill == batch_start || (groups_held > 0 && group_ends[groups_held - 1] == batch_fill)) return true;
    group_ends[groups_held++] = batch_fill;
    return groups_held < batch_groups;
}

bool pass_batch() {
    int from = batch_start, to = batch_fill, count = batch_strings_held, groups = groups_held;
    batch_start = batch_fill;
    batch_strings_held = 0;
    groups_held = 0;
    if (from == to) return true;
    bool was_aborted = aborted, was_stopped = text_stopped;
    int taken = pass_until_ended(batch_history + from, to - from);
    bool by_stop = !aborted && text_stopped && !was_stopped;
    if (!by_stop && !(aborted && !was_aborted)) return true;
    if (rule == after_stop::rest_of_byte) return by_stop && pass_rest_of_byte(batch_history + from, taken - 1, to - from);
    if (by_stop && rule == after_stop::rest_of_group) {
        // The rest of the group the value was in goes on. The decoder goes
        // on only when that is the group it is still decoding.
        const int* ended = std::lower_bound(group_ends, group_ends + groups, from + taken);
        int end = ended == group_ends + groups ? to : *ended;
        pass_whole(batch_history + from + taken, end - from - taken);
        return ended == group_ends + groups;
    }
    // The rest of the string the value was in goes on; after the aborted
    // flag or a stop nothing more.
    int end = end_of_string(from + taken, count);
    pass_whole(batch_history + from + taken, end - from - taken);
    return false;
}

uint8_t* batch_room_again(int length) {
    if (batch_fill + length > history_bytes) {
        if (!start_history_again()) return nullptr;
    } else if (!pass_batch()) {
        return nullptr;
    }
    return batch_history + batch_fill;
}

bool add_reversed(const uint8_t* stack, int n) {
    uint8_t* room = batch_room(n);
    if (!room) return false;
    std::reverse_copy(stack, stack + n, room);
    add_to_batch(n);
    return true;
}

void start_symbol_batch(int bits_in_byte) { first_byte_bits = bits_in_byte; }

bool make_symbol_room() {
    if (symbol_room() > 0) return true;
    return batch_fill == history_bytes ? start_history_again() : pass_batch();
}
