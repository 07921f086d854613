// The fuzz targets' door and in-memory archive.
#include "fuzz/fuzz_door.h"

#include <sys/mman.h>
#include <unistd.h>

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "tests/support/arc_builder.h"
#include "tests/support/door_harness.h"
#include "text/text_filter.h"

namespace {

constexpr int16_t most_lines = 32767;

int memory_file = -1;  // one in-memory file, refilled for every input

bool write_whole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

void start_fuzz_door() {
    start_test_door("");
    line_counter = counter_non_stop;
}

std::string archive_in_memory(const std::string& bytes) {
    if (memory_file < 0) memory_file = memfd_create("vosko-fuzz", 0);
    if (memory_file < 0 || ftruncate(memory_file, 0) != 0 || !write_whole(memory_file, bytes)) __builtin_trap();
    return "/proc/self/fd/" + std::to_string(memory_file);
}

void view_fuzzed_member(uint8_t method, bool shown, const uint8_t* data, size_t size) {
    start_fuzz_door();
    if (!shown) {
        line_counter = counter_suppress;
        page_length = most_lines;
    }
    arc_member m;
    m.method = method;
    m.data.assign(reinterpret_cast<const char*>(data), size);
    arc_member next;
    next.name = "NEXT.TXT";
    next.data = "the next member\r\n";
    open_archive(archive_in_memory(arc_entry(m) + arc_entry(next) + arc_end()));
    while (next_member_header()) {
        if (!shown) line_counter = counter_suppress;
        unpack_member();
        file_position += current_header.stored_size;
        seek_to_position();
    }
    close_archive();
}
