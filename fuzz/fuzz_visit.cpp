// Whole visits: the fuzzer's bytes give the page length and the line limit,
// the caller's keys and the archive, and run_vosko runs the visit in this
// process, every module started afresh. Every visit must end with code 0.
#include <string>
#include <vector>

#include "fuzz/fuzz_door.h"
#include "tests/support/test_door.h"

namespace {

constexpr size_t header_bytes = 3;  // page length, line limit, key count

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < header_bytes) return 0;
    int page_length = data[0] % 40;           // 0 to 39: a prompt at nearly every line, or rarely
    int line_limit = int(data[1]) * 4 - 100;  // -100 to 920, negative limits included
    size_t key_count = data[2] % 128;
    const char* rest = reinterpret_cast<const char*>(data + header_bytes);
    size_t left = size - header_bytes;
    if (key_count > left) key_count = left;
    std::string keys(rest, key_count);
    std::string archive = archive_in_memory(std::string(rest + key_count, left - key_count));
    std::vector<std::string> args = {"-L" + std::to_string(page_length), "-M" + std::to_string(line_limit), archive};
    int exit_code = -1;
    run_visit_in_process(args, keys, exit_code);
    if (exit_code != 0) __builtin_trap();
    return 0;
}
