// The PC's real-mode address space: one mebibyte, addressed by segment:offset.
// Fixed places: the interrupt vector table at 0000:0000, the BIOS data area at
// 0040:0000, the program's data segment, the DOS memory pool below A000:0000
// and the colour text video memory at B800:0000.
#pragma once

#include <cstdint>

struct far_pointer {
    uint16_t segment = 0;
    uint16_t offset = 0;
};
inline bool operator==(far_pointer a, far_pointer b) {
    return a.segment == b.segment && a.offset == b.offset;
}
inline bool is_nil(far_pointer p) { return p.segment == 0 && p.offset == 0; }

constexpr uint32_t memory_bytes = 0x100000;
constexpr uint16_t vector_table_segment = 0x0000;
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t ega_information_offset = 0x0087;
constexpr uint16_t program_data_segment = 0x1000;  // the program's own data (64 KiB)
constexpr uint16_t pool_first_segment = 0x2000;    // conventional memory the image leaves free
constexpr uint16_t pool_end_segment = 0xA000;      // first paragraph above the pool
constexpr uint16_t video_segment = 0xB800;

// The address space itself, for far_ptr's inline path.
extern uint8_t address_space[memory_bytes];

// The host address of seg:off (the linear address wraps at one mebibyte).
inline uint8_t* far_ptr(uint16_t segment, uint16_t offset) {
    return address_space + (uint32_t(segment) * 16 + offset) % memory_bytes;
}
inline uint8_t* far_ptr(far_pointer p) { return far_ptr(p.segment, p.offset); }

uint16_t peek_word(uint16_t segment, uint16_t offset);
void poke_word(uint16_t segment, uint16_t offset, uint16_t value);

// A stable area of the program's data segment for a buffer that DOS requests
// reach through DS:DX. The same owner name always gets the same area; its
// contents are zeroed by reset_memory. Returns nil when the segment is full.
far_pointer program_data(const char* owner, uint16_t bytes);

// Zeroes the whole address space (reservations keep their places).
void reset_memory();
