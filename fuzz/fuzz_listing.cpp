// The listing reader: the fuzzer's bytes as an archive, listed as the
// directory listing lists it.
#include <string>

#include "fuzz/fuzz_door.h"
#include "viewer/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_fuzz_door();
    list_archive(archive_in_memory(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
