// Method 3 members: the first byte holds the options, the rest is the stored data.
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    view_fuzzed_member(read_options(data[0], 3, 1), data + 1, size - 1);
    return 0;
}
