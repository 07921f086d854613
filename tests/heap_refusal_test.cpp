// The heap's refusal in a program that has its terminal: exit 99, its
// message on standard error, and the terminal's modes put back, also when
// the end steps themselves are refused; new(std::nothrow) only gives null.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <new>
#include <string>

#include "console/local_screen.h"
#include "platform/host/host_console.h"
#include "platform/host/host_exit.h"
#include "system/text_output.h"
#include "tests/support/child_process.h"
#include "tests/support/console_fixture.h"
#include "tests/support/sanitized_build.h"
#include "tests/support/test_startup.h"

namespace {

constexpr size_t more_than_any_heap = size_t(1) << 60;

// An allocation the heap refuses, that the optimiser cannot drop.
void ask_too_much() {
    char* volatile block = new char[more_than_any_heap];
    block[0] = 1;
}

TEST(HeapRefusal, EndsWithExit99AndTheTerminalPutBack) {
    if (sanitized_build) GTEST_SKIP() << "the sanitizer's allocator reports a refused size itself";
    struct {
        const char* what;
        bool end_step_refused;  // an end step asks too much as well
    } cases[] = {{"the heap refuses", false}, {"the heap refuses the end steps too", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        terminal_end end = run_on_terminal(
            25, 80,
            [&c, &errors] {
                dup2(errors[1], STDERR_FILENO);
                start_pieces({piece::multitasker, piece::signals, piece::line, piece::host_console});
                install_stdout_service();
                console_init();
                if (host_console_mode() != console_mode::terminal) return 2;
                write_text("hello");
                if (c.end_step_refused) at_program_end(ask_too_much);
                ask_too_much();
                return 3;
            },
            [](child_io&) {});
        close(errors[1]);
        std::string message;
        char chunk[256];
        for (ssize_t n; (n = read(errors[0], chunk, sizeof chunk)) > 0;) message.append(chunk, size_t(n));
        close(errors[0]);
        EXPECT_EQ(end.exit_code, 99);
        EXPECT_EQ(message, "vosko: heap: can't allocate " + std::to_string(more_than_any_heap) + " bytes.\n");
        EXPECT_TRUE(same_modes(end.modes_before, end.modes_after)) << "the terminal's modes are put back";
    }
}

TEST(HeapRefusal, NothrowNewGivesNull) {
    if (sanitized_build) GTEST_SKIP() << "the sanitizer's allocator reports a refused size itself";
    char* block = new (std::nothrow) char[more_than_any_heap];
    EXPECT_EQ(block, nullptr);
    delete[] block;
}

}  // namespace
