// The DOS model's directory search: function 1Ah sets the transfer area, 4Eh
// finds the first entry matching a name whose last component may hold DOS
// wild cards, and writes the entry into the transfer area.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/registers.h"

// Where 4Eh writes what it found (offsets in the transfer area).
constexpr uint16_t find_attribute_at = 21;
constexpr uint16_t find_time_at = 22;
constexpr uint16_t find_date_at = 24;
constexpr uint16_t find_size_at = 26;
constexpr uint16_t find_name_at = 30;  // 12 characters and a zero byte
constexpr uint16_t find_record_bytes = 43;

// Entry attributes: an ordinary file is always found; hidden, system and
// directory entries only when the mask has their bit.
constexpr uint8_t attribute_read_only = 0x01;
constexpr uint8_t attribute_hidden = 0x02;
constexpr uint8_t attribute_system = 0x04;
constexpr uint8_t attribute_directory = 0x10;
constexpr uint8_t attribute_archive = 0x20;

// Function 1Ah: DS:DX = the transfer area.
void dos_set_transfer_area(registers& r);

// Function 4Eh: DS:DX = the zero-terminated name, CX = attribute mask. Carry
// clear when an entry matches; path not found when a directory on the way is
// missing; file not found when nothing matches.
void dos_find_first(registers& r);

// DOS's wild-card rule for one component, without regard to case: name and
// extension (after the last '.') are matched apart; '*' matches the rest of
// its part; '?' one character, or nothing at the end of the part. A pattern
// without '.' finds only names without one, as on DOS.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// The transfer area back at its start-up place.
void reset_dos_find();
