// check_more and its More prompt.
#include "text/pager.h"

#include "door/door_output.h"
#include "door/door_state.h"
#include "door/prompts.h"
#include "door/serial_port.h"

// Compares the shared line_counter with the page length and asks whether to go on; a stop is kept
// in line_counter itself, so later calls return true without asking.
int16_t page_length = 22;
int16_t lines_left = 500;

namespace {

constexpr int16_t answer_width = 56;  // the More answer's room, blanked afterwards

// With no port open the lines between two prompts run with no wait, each in
// a few microseconds: the clock is looked at for the time limit once in
// clock_look_lines of their page checks (the first check looks, and so do
// the More prompt and every waiting pass of line input), the hang-up at
// every one. With a port open, whose caller paces the lines, every check
// looks.
constexpr int16_t clock_look_lines = 16;
int16_t checks_since_clock_look = clock_look_lines;

void look_at_time_limit() {
    if (local_only() && ++checks_since_clock_look < clock_look_lines) {
        check_hangup();
        return;
    }
    checks_since_clock_look = 0;
    check_time_limit();
}

}  // namespace

bool check_more() {
    look_at_time_limit();
    if (aborted || line_counter >= counter_stop) return true;
    if (line_counter < page_length) return false;
    display_time_left();
    prompt("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
    read_answer(answer_width);
    restart_line_count();
    take_word();
    if (parsed_word.at(1) != 'N' && !aborted) return false;
    if (parsed_word.at(2) == 'S') {
        go_non_stop();
        return false;
    }
    stop_output();
    return true;
}

void reset_pager() {
    page_length = 22;
    lines_left = 500;
    checks_since_clock_look = clock_look_lines;
}
