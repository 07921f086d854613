// Storage of the door state.
#include "door/door_state.h"

#include "system/visit_watch.h"

namespace door_state_storage {
bool aborted = false;
int16_t line_counter = 1;
}  // namespace door_state_storage
text255 type_ahead;
int16_t time_limit = 10;
int16_t start_minute = 0;
int16_t minutes_left = 0;

bool visit_aborted() { return aborted; }

void reset_door_state() {
    // Written through the storage, since the public name is a const reference and abort_visit can
    // only set the flag.
    door_state_storage::aborted = false;
    restart_line_count();
    type_ahead = text255();
    // Repeats the initializer above, so a new default must be changed in both.
    time_limit = 10;
    start_minute = 0;
    minutes_left = 0;
}
