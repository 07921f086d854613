// The door started in this process under a captured console, as the program's
// start-up starts it, for module tests that drive the viewer's pieces directly.
#include "tests/support/door_harness.h"

#include "console/local_screen.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "platform/host_console.h"
#include "platform/host_events.h"
#include "platform/host_exit.h"
#include "platform/pc_model.h"
#include "system/file_access.h"
#include "viewer/program_driver.h"

namespace {

constexpr uint8_t window_last_row = 23;

}  // namespace

void start_test_door(std::string_view keys) {
    reset_program();
    reset_file_access();
    reset_program_end();
    reset_host_events();
    start_pc_machine();
    capture_console(keys);
    console_init();
    door_start();
    set_window_bottom(window_last_row);
    goto_xy(1, window_last_row);
    line_counter = 1;
}

std::string door_output() { return take_captured_output(); }

std::string fixture_path(const std::string& name) { return std::string(VOSKO_SOURCE_DIR) + "/tests/fixtures/" + name; }
