// The methods of DOS function 42h, move file pointer (AL): where the offset
// in CX:DX counts from.
#pragma once

#include <cstdint>

constexpr uint8_t seek_from_start = 0;
constexpr uint8_t seek_from_current = 1;
constexpr uint8_t seek_from_end = 2;
