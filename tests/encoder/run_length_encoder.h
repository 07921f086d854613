// The packing stage of methods 3, 4, 6, 7 and 8, as a compressor writes it: a
// run of three or more equal bytes becomes the byte, the repeat marker 0x90
// and the run's length (at most 255); a literal 0x90 becomes 0x90 0x00.
#pragma once

#include <string>
#include <string_view>

std::string pack_runs(std::string_view data);
