// The Huffman stage of method 4, as a squeezer writes it over data that
// pack_runs has packed: the node count and the tree (node 0 the root; a
// child below 0 a leaf of symbol -(child + 1), symbol 256 the end of the
// file), then every symbol's code and the end-of-file code, least
// significant bit of each byte first. No code is longer than 16 bits.
#pragma once

#include <string>
#include <string_view>

std::string squeeze(std::string_view packed);
