// End steps and the process exit.
#include "platform/host/host_exit.h"

#include <cstdlib>
#include <utility>

#include "platform/host/host_events.h"

namespace {

constexpr int max_steps = 16;
void (*steps[max_steps])() = {};  // end steps in the order registered
int step_count = 0;
end_trap trap = nullptr;           // set by a test harness
bool ending = false;               // an end step that ends again must not loop
int failed_code = 0;               // a failure during the end: the code the end takes

}  // namespace

void at_program_end(void (*step)()) {
    for (int i = 0; i < step_count; ++i)
        if (steps[i] == step) return;
    if (step_count < max_steps) steps[step_count++] = step;
}

void end_program(int code) {
    if (!ending) {
        ending = true;
        for (int i = step_count - 1; i >= 0; --i) steps[i]();
        flush_host_output();
        ending = false;
    }
    if (failed_code != 0) code = std::exchange(failed_code, 0);
    if (trap) trap(code);
    std::exit(code);
}

void fail_program(int code) {
    if (ending) {
        failed_code = code;
        return;
    }
    end_program(code);
}

void set_end_trap(end_trap t) { trap = t; }

void reset_program_end() {
    step_count = 0;
    ending = false;
    failed_code = 0;
}
