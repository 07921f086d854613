// End steps and the process exit.
#include "platform/host/host_exit.h"

#include <cstdlib>

#include "platform/host/host_events.h"

namespace {

constexpr int max_steps = 16;
void (*steps[max_steps])() = {};  // end steps in the order registered
int step_count = 0;
end_trap trap = nullptr;           // set by a test harness
bool ending = false;               // an end step that ends again must not loop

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
    if (trap) trap(code);
    std::exit(code);
}

void set_end_trap(end_trap t) { trap = t; }

void reset_program_end() {
    step_count = 0;
    ending = false;
}
