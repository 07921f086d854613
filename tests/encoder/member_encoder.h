// One member's stored bytes for a method, from the original bytes: the test
// encoder's methods are 1 and 2 (stored), 3 (packed), 4 (squeezed), 5, 6, 7
// (static LZW) and 8, 9 (dynamic LZW).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The stored bytes, or nothing for a method the encoder does not write.
std::optional<std::string> encode_member(uint8_t method, std::string_view original);
