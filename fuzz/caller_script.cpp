// The caller's block played as the door goes on.
#include "fuzz/caller_script.h"

#include <algorithm>

#include "tests/support/scripted_caller.h"
#include "tests/support/scripted_clock.h"

namespace {

// Plays a byte script as a caller's behaviour. start_caller_script takes three setup bytes off the
// block, resets the shared state and hands play_script to the scripted line as its callback. Each
// call plays records until one has to wait, the script runs out or the caller hangs up. What is
// left of the script and the pending wait live in the variables below, so the next call resumes
// there.
constexpr int64_t minutes_per_day = 1440;

std::string_view script;     // the records not yet played
bool stays = false;          // the caller stays on the line after the script
bool waiting = false;        // a record waits for its moment
bool waits_for_time = false; // it waits for the clock (else for output taken)
int64_t wait_until = 0;      // the wall time or the count of bytes taken it waits for
bool done = false;           // the script has ended

uint8_t next_byte() {
    if (script.empty()) return 0;
    uint8_t b = uint8_t(script[0]);
    script.remove_prefix(1);
    return b;
}

// Tests with >=, so a clock jump or a burst of output that overshoots the mark still ends the
// wait.
bool moment_come() {
    if (waits_for_time) return scripted_wall_ms() >= wait_until;
    return int64_t(caller_took().size()) >= wait_until;
}

void end_script() {
    done = true;
    caller_wakes_at(-1);
    if (!stays) caller_hangs_up();
}

// The kind is three bits, so all eight values have a case; p is at most 31, which fits
// caller_steps_ms unreduced.
void play(uint8_t op) {
    int p = op & record_p_bits;
    switch (caller_record(op >> record_kind_shift)) {
    case record_type: {
        // Cut to what is left: a short last record types fewer bytes, with no zeros added.
        size_t n = std::min(size_t(p) + 1, script.size());
        caller_types(script.substr(0, n));
        script.remove_prefix(n);
        break;
    }
    case record_flood: caller_types(std::string(size_t(p + 1) * flood_unit, char(next_byte()))); break;
    case record_key: caller_types(caller_keys[p % 16]); break;
    case record_after:
        waiting = true;
        waits_for_time = false;
        // Counted from the bytes already taken: p = 3 waits for 4 * 4 * 8 = 128 more.
        wait_until = int64_t(caller_took().size()) + int64_t(p + 1) * (p + 1) * after_unit;
        break;
    case record_pause:
        waiting = true;
        waits_for_time = true;
        wait_until = scripted_wall_ms() + caller_steps_ms[p];
        caller_wakes_at(wait_until);
        break;
    case record_jump: move_scripted_clock(caller_steps_ms[p]); break;
    case record_read: caller_reads(p % 2 == 1); break;
    case record_hang_up:
        caller_hangs_up();
        done = true;
        break;
    }
}

void play_script() {
    while (!done) {
        if (waiting) {
            // waiting stays set, so the next call tests the same record again.
            if (!moment_come()) return;
            waiting = false;
            caller_wakes_at(-1);
        }
        if (script.empty()) {
            end_script();
            return;
        }
        play(next_byte());
    }
}

}  // namespace

caller_setup start_caller_script(std::string_view block) {
    script = block;
    uint8_t flags = next_byte();
    // Byte 255 gives 1530, which wraps to minute 90, 01:30.
    int64_t minute = int64_t(next_byte()) * caller_minutes_per_step % minutes_per_day;
    int64_t speed = caller_speeds[next_byte() % 16];
    stays = flags & caller_stays;
    waiting = waits_for_time = done = false;
    wait_until = 0;
    start_scripted_caller(local_time_on_fixed_day_ms(int(minute / 60), int(minute % 60), 0), play_script);
    caller_takes_per_second(speed);
    std::string kind = (flags & caller_plain_socket) ? "fd:" : "telnet:";
    return {kind + std::to_string(scripted_caller_fd), flags & caller_time_limit_bits};
}

void stop_caller_script() { stop_scripted_caller(); }
