// The whole-visit target's caller: the caller's block of its input
// (fuzz/visit_input.h) played on the scripted caller's line
// (tests/support/scripted_caller), step by step as the door goes on. In
// order:
//   byte 0   bits 0-3 the time limit in minutes (-T, 0 to 15); bit 4 a plain
//            socket (fd:N) instead of telnet; bit 7 the caller stays on the
//            line once the script is done (otherwise it hangs up then)
//   byte 1   the start time: minute 6 * byte of the day (wrapping at midnight)
//   byte 2   the caller's line speed: caller_speeds[byte % 16] bytes a second
//            (0: it takes all at once)
//   then records, each an operation byte (kind in bits 5-7, p in bits 0-4)
//   and what follows it:
//     0 type    the next p + 1 bytes
//     1 flood   the next byte, (p + 1) * 64 times
//     2 key     one of the bytes that mean something to the door or to
//               telnet: caller_keys[p % 16]
//     3 after   wait until the caller has taken (p + 1)^2 * 8 more bytes
//     4 pause   wait until caller_steps_ms[p] have passed on the clock
//     5 jump    the clock moves on caller_steps_ms[p] at once
//     6 read    p even: the caller stops taking output; odd: takes it again
//     7 hang up at once; the rest of the block is not played
// A missing byte reads as 0. Nothing in the block ever makes the visit wait
// for ever: the door's waits move the clock, and the time limit ends them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int caller_time_limit_bits = 0x0F;
constexpr uint8_t caller_plain_socket = 0x10;
constexpr uint8_t caller_stays = 0x80;
constexpr int caller_minutes_per_step = 6;

enum caller_record : uint8_t {
    record_type = 0,
    record_flood = 1,
    record_key = 2,
    record_after = 3,
    record_pause = 4,
    record_jump = 5,
    record_read = 6,
    record_hang_up = 7,
};
constexpr int record_kind_shift = 5;
constexpr uint8_t record_p_bits = 0x1F;
constexpr int flood_unit = 64;
constexpr int after_unit = 8;

inline constexpr uint8_t caller_record_byte(caller_record kind, int p) {
    return uint8_t(kind << record_kind_shift | (p & record_p_bits));
}

// Ctrl-B, Ctrl-C, backspace, Ctrl-K, Enter, XON, XOFF, Ctrl-Z, delete, the
// abort marker, 0xFF (doubled for telnet), NUL, line feed, Enter as telnet
// sends it, IAC IP, and IAC alone (a command split from what follows).
inline constexpr std::string_view caller_keys[16] = {
    "\x02", "\x03", "\x08", "\x0B", "\r",         "\x11", "\x13",                    "\x1A",
    "\x7F", "\xE3", "\xFF\xFF", {"\0", 1}, "\n", {"\r\0", 2}, "\xFF\xF4", "\xFF",
};

// From a millisecond to a day, closer together about a minute (the time
// limit's unit) and about 20 s (the stretch after which a line is held).
inline constexpr int64_t caller_steps_ms[32] = {
    1,      3,      10,     30,     100,    300,    1000,    2000,    5000,     10000,    15000,
    19000,  20000,  21000,  30000,  45000,  59000,  60000,   61000,   120000,   300000,   540000,
    600000, 660000, 900000, 1200000, 1800000, 3600000, 7200000, 21600000, 43200000, 86400000,
};

// From a 300 baud modem to a fast socket.
inline constexpr int64_t caller_speeds[16] = {
    0, 30, 120, 240, 480, 960, 1440, 1920, 2400, 3360, 5600, 7000, 12500, 125000, 1250000, 0,
};

// How the visit is started for the block.
struct caller_setup {
    std::string line_setting;  // VOSKO_LINE
    int time_limit;            // -T
};

// Starts the scripted caller's line and the clock for the block (which must
// outlive the visit) and returns how the visit is to be started.
caller_setup start_caller_script(std::string_view block);
void stop_caller_script();
