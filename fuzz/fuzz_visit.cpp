// Whole visits: the fuzzer's bytes give the page length, the line limit, the
// local keys and the archive (fuzz/visit_input.h), and run_vosko runs the
// visit in this process on FUZZ.ARC, every module started afresh. Every
// visit must end with code 0.
#include <string>
#include <vector>

#include "fuzz/fuzz_door.h"
#include "fuzz/visit_input.h"
#include "tests/support/test_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    visit_input visit;
    // Refused inputs are kept out of the corpus.
    if (!read_visit_input(data, size, visit) || !visit.caller_block.empty()) return -1;
    std::vector<std::string> args = {"-L" + std::to_string(visit.page_length),
                                     "-M" + std::to_string(visit.line_limit),
                                     archive_in_memory(std::string(visit.archive))};
    int exit_code = -1;
    run_visit_in_process(args, visit.keys, exit_code);
    if (exit_code != 0) __builtin_trap();
    return 0;
}
