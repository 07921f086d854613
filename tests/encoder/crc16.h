// The check value of an ARC header: CRC-16 with the reflected polynomial
// 0xA001, starting from 0, over the member's uncompressed bytes.
#pragma once

#include <cstdint>
#include <string_view>

uint16_t arc_crc16(std::string_view data);
