// The fuzz targets' door and in-memory archive.
#include "fuzz/fuzz_door.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_state.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"
#include "text/pager.h"
#include "text/text_filter.h"

namespace {

constexpr int16_t most_lines = 32767;
constexpr int32_t past_end_size = 0x7FFFFF00;  // a size whose end still fits the largest position

int memory_file = -1;     // one in-memory file, refilled for every input
std::string archive_name;  // FUZZ.ARC in a folder of its own: a link to the file

void remove_archive_name() {
    unlink(archive_name.c_str());
    rmdir(archive_name.substr(0, archive_name.rfind('/')).c_str());
}

// The command line takes a name with a dot (and adds .ARC to one without),
// and cuts archive names to 50 characters: the file's /proc name is neither.
void name_memory_file() {
    char folder[] = "/tmp/vosko-fuzz-XXXXXX";
    if (!mkdtemp(folder)) __builtin_trap();
    archive_name = std::string(folder) + "/FUZZ.ARC";
    std::string target = "/proc/self/fd/" + std::to_string(memory_file);
    if (symlink(target.c_str(), archive_name.c_str()) != 0) __builtin_trap();
    std::atexit(remove_archive_name);
}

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
    go_non_stop();
}

std::string archive_in_memory(const std::string& bytes) {
    if (memory_file < 0) {
        memory_file = memfd_create("vosko-fuzz", MFD_CLOEXEC);
        if (memory_file < 0) __builtin_trap();
        name_memory_file();
    }
    if (ftruncate(memory_file, 0) != 0 || !write_whole(memory_file, bytes)) __builtin_trap();
    return archive_name;
}

member_options read_options(uint8_t byte, uint8_t first_method, uint8_t methods) {
    return {uint8_t(first_method + (byte & option_method_bits) % methods), (byte & option_shown) != 0,
            (byte & option_past_end) != 0};
}

void view_fuzzed_member(const member_options& options, const uint8_t* data, size_t size) {
    start_fuzz_door();
    if (!options.shown) {
        suppress_text_output();
        page_length = most_lines;
    }
    arc_member m;
    m.method = options.method;
    m.data.assign(reinterpret_cast<const char*>(data), size);
    std::string archive = arc_entry(m);
    if (options.past_end) {
        m.stored_size = past_end_size;
        archive = arc_entry(m);
    } else {
        arc_member next;
        next.name = "NEXT.TXT";
        next.data = "the next member\r\n";
        archive += arc_entry(next) + arc_end();
    }
    open_archive(archive_in_memory(archive));
    while (next_member_header()) {
        if (!options.shown) suppress_text_output();
        unpack_member();
        file_position += current_header.stored_size;
        seek_to_position();
    }
    close_archive();
}
