// Whole visits: the fuzzer's bytes give the page length, the line limit, the
// local keys, the caller's side and the archive (fuzz/visit_input.h), and
// run_vosko runs the visit in this process on FUZZ.ARC, every module started
// afresh. With a caller's block the caller is served on port 1 of a
// scripted line (fuzz/caller_script.h), with no real socket and no real
// clock, so that every finding replays. Every visit must end with code 0.
// With VOSKO_FUZZ_TRANSCRIPT set, a replay shows the local screen's
// transcript and what the caller took on standard error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/caller_script.h"
#include "fuzz/fuzz_door.h"
#include "fuzz/visit_input.h"
#include "platform/host/host_line.h"
#include "tests/support/scripted_caller.h"
#include "tests/support/test_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    visit_input visit;
    // Refused inputs are kept out of the corpus.
    if (!read_visit_input(data, size, visit)) return -1;
    std::vector<std::string> args;
    bool caller = !visit.caller_block.empty();
    if (caller) {
        caller_setup setup = start_caller_script(visit.caller_block);
        setenv("VOSKO_LINE", setup.line_setting.c_str(), 1);
        args = {"-P1", "-T" + std::to_string(setup.time_limit)};
    }
    args.push_back("-L" + std::to_string(visit.page_length));
    args.push_back("-M" + std::to_string(visit.line_limit));
    args.push_back(archive_in_memory(std::string(visit.archive)));
    int exit_code = -1;
    std::string transcript = run_visit_in_process(args, visit.keys, exit_code);
    if (std::getenv("VOSKO_FUZZ_TRANSCRIPT")) {
        std::fprintf(stderr, "--- local screen\n%s\n--- the caller took\n%s\n--- exit code %d\n", transcript.c_str(),
                     caller ? caller_took().c_str() : "", exit_code);
    }
    if (caller) {
        unsetenv("VOSKO_LINE");
        reset_host_line();  // forgotten while its descriptor still answers
        stop_caller_script();
    }
    if (exit_code != 0) __builtin_trap();
    return 0;
}
