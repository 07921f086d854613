// The address space and the reservations in the program's data segment.
#include "platform/machine/memory.h"

#include <cstring>

uint8_t address_space[memory_bytes];  // the whole mebibyte

namespace {

struct reservation {
    const char* owner;
    uint16_t offset;
    uint16_t bytes;
};
constexpr int max_reservations = 32;
reservation reservations[max_reservations];  // areas handed out, in order
int reservation_count = 0;
uint32_t data_used = 16;  // offset 0 stays unused so that no area is at DS:0000

}  // namespace

uint16_t peek_word(uint16_t segment, uint16_t offset) {
    return uint16_t(*far_ptr(segment, offset) | (*far_ptr(segment, uint16_t(offset + 1)) << 8));
}

void poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    *far_ptr(segment, offset) = uint8_t(value & 0xFF);
    *far_ptr(segment, uint16_t(offset + 1)) = uint8_t(value >> 8);
}

far_pointer program_data(const char* owner, uint16_t bytes) {
    for (int i = 0; i < reservation_count; ++i) {
        if (std::strcmp(reservations[i].owner, owner) == 0 && reservations[i].bytes >= bytes)
            return {program_data_segment, reservations[i].offset};
    }
    uint32_t start = (data_used + 15) & ~uint32_t(15);
    if (reservation_count == max_reservations || start + bytes > 0x10000) return {};
    reservations[reservation_count++] = {owner, uint16_t(start), bytes};
    data_used = start + bytes;
    return {program_data_segment, uint16_t(start)};
}

// A process starts with the space zeroed: only a later reset (tests, fuzz
// targets) clears it, so that a start does not touch every page.
void reset_memory() {
    static bool first = true;
    if (!first) std::memset(address_space, 0, sizeof address_space);
    first = false;
}
