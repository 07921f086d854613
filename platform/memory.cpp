// The address space and the reservations in the program's data segment.
#include "platform/memory.h"

#include <cstring>

namespace {

uint8_t address_space[memory_bytes];  // the whole mebibyte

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

uint8_t* far_ptr(uint16_t segment, uint16_t offset) {
    uint32_t linear = (uint32_t(segment) * 16 + offset) % memory_bytes;
    return address_space + linear;
}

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

void reset_memory() { std::memset(address_space, 0, sizeof address_space); }
