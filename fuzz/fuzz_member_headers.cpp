// The member-loop reader: the fuzzer's bytes as an archive, every header read
// and every member passed over as the member loop does.
#include <string>

#include "archive/member_stream.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_fuzz_door();
    open_archive(archive_in_memory(std::string(reinterpret_cast<const char*>(data), size)));
    while (next_member_header()) {
        file_position += current_header.stored_size;
        seek_to_position();
    }
    close_archive();
    return 0;
}
