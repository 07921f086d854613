// Methods 8 and 9: the first byte holds the options and picks the method,
// the rest is the stored data.
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t method = uint8_t(8 + (data[0] & ~option_shown) % 2);
    view_fuzzed_member(method, (data[0] & option_shown) != 0, data + 1, size - 1);
    return 0;
}
