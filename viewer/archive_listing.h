// One archive's turn: its directory listing, the view question, the
// free-memory check, and member selection.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int32_t viewing_memory_needed = 33000;  // bytes in the largest free block

// The archive (name cut to 50) listed, then offered for viewing.
void process_archive(std::string_view name);
// The directory: headings, one line per member, paged; reports its own errors.
void list_archive(std::string_view name);
