// The errors a byte from the caller may come with, as a serial line reports
// them: an overrun, a parity or framing error, a break. A tty marks framing
// errors (a parity error among them) and breaks; tests mark any.
#pragma once

#include <cstdint>

constexpr uint8_t line_overrun = 0x02;
constexpr uint8_t line_parity_error = 0x04;
constexpr uint8_t line_framing_error = 0x08;
constexpr uint8_t line_break = 0x10;
