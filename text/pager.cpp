// check_more and its More prompt.
#include "text/pager.h"

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/prompts.h"

// Compares the shared line_counter with the page length and asks whether to go on; a stop is kept
// in line_counter itself, so later calls return true without asking.
int16_t page_length = 22;
int16_t lines_left = 500;

namespace {

constexpr int16_t answer_width = 56;  // the More answer's room, blanked afterwards

}  // namespace

bool check_more() {
    check_time_limit();
    if (aborted || line_counter >= counter_stop) return true;
    if (line_counter < page_length) return false;
    display_time_left();
    prompt("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
    read_answer(answer_width);
    line_counter = 1;
    take_word();
    if (parsed_word.at(1) != 'N' && !aborted) return false;
    // N alone stops the output, while N followed by S lets it run on.
    if (parsed_word.at(2) == 'S') {
        line_counter = counter_non_stop;
        return false;
    }
    line_counter = counter_stop;
    return true;
}

void reset_pager() {
    page_length = 22;
    lines_left = 500;
}
