// The in-process door for module tests.
#include "tests/support/test_door.h"

#include <csetjmp>

#include "archive/member_stream.h"
#include "platform/host/host_console.h"
#include "platform/host/host_exit.h"
#include "platform/wiring/pc_model.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_startup.h"
#include "viewer/program_driver.h"

namespace {

// Runs the program inside the test's own process, either started for a test to drive or as a whole
// visit with its transcript. The program's end must not end the tests, so a visit sets catch_end
// as the trap, which stores the exit code and jumps back into run_visit_in_process.
std::jmp_buf visit_end;
int visit_exit_code = -1;

[[noreturn]] void catch_end(int code) {
    visit_exit_code = code;
    std::longjmp(visit_end, 1);
}

}  // namespace

void start_test_door(std::string_view keys) { start_pieces({piece::door}, {.keys = keys}); }

std::string door_output() { return take_captured_output(); }

std::string fixture_path(const std::string& name) { return std::string(VOSKO_SOURCE_DIR) + "/tests/fixtures/" + name; }

std::string run_visit_in_process(const std::vector<std::string>& args, std::string_view keys, int& exit_code) {
    std::vector<std::string> texts{"vosko"};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of texts, so texts must not change from here on.
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    use_captured_console(keys);
    set_end_trap(catch_end);
    visit_exit_code = -1;
    // The first pass gets 0 and runs the program; the jump from catch_end arrives here again with
    // 1 and falls through to the clean-up.
    if (setjmp(visit_end) == 0) run_vosko(int(texts.size()), argv.data());
    // The trap goes before this function returns, because visit_end is valid only while its frame
    // exists.
    set_end_trap(nullptr);
    use_host_console();
    exit_code = visit_exit_code;
    return take_captured_output();
}

open_test_archive::open_test_archive(const std::string& bytes) : dir(make_scratch()) {
    write_file(dir + "/T.ARC", bytes);
    open_archive(dir + "/T.ARC");
    next_member_header();
}

open_test_archive::~open_test_archive() {
    close_archive();
    remove_scratch(dir);
}
