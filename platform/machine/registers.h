// The register block of a software interrupt: ten 16-bit words, in the order
// AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags. A request is prepared in it,
// issued, and every register and the flags come back in it.
#pragma once

#include <cstdint>

struct registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
};

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;  // the keyboard BIOS's status answer: no keystroke

inline uint8_t high_byte(uint16_t w) { return uint8_t(w >> 8); }
inline uint8_t low_byte(uint16_t w) { return uint8_t(w & 0xFF); }
inline uint16_t make_word(uint8_t high, uint8_t low) { return uint16_t((high << 8) | low); }
inline void set_high_byte(uint16_t& w, uint8_t v) { w = make_word(v, low_byte(w)); }
inline void set_low_byte(uint16_t& w, uint8_t v) { w = make_word(high_byte(w), v); }

inline bool carry_set(const registers& r) { return (r.flags & carry_flag) != 0; }
inline void set_carry(registers& r, bool on) {
    r.flags = on ? uint16_t(r.flags | carry_flag) : uint16_t(r.flags & ~carry_flag);
}
