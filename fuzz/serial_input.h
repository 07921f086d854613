// The serial driver target's input, read by the target and written by the
// seed maker:
//   byte 0   bits 0-3 the time limit in minutes (the driver's waits give up
//            output that is held once it has run out); bits 4-7 the
//            caller's line speed, caller_speeds[bits] (fuzz/caller_script.h)
//   then operations, each a byte (kind in bits 4-7, p in bits 0-3) and what
//   follows it. The program's own calls of the driver:
//     0 open     open_port(p); the next byte picks COMIRQ (bits 0-1) and
//                COMBASE (bits 2-3) from serial_irq_settings and
//                serial_base_settings (two opens of ports 1 to 8 a run at
//                most; the rest are passed over)
//     1 board    while no port is open, the registers as a board leaves
//                them: the next six bytes are LCR, MCR, IER, the divisor's
//                low and high byte, and the 8259's mask
//     2 close    close_port
//     3 write    serial_write of (next byte) bytes of the written stream
//     4 read     as the line editor reads: when nothing waits, give_up_time
//                and a carrier test; then serial_read of every byte
//                serial_char_waiting says waits
//     5 kick     kick_port
//     6 flush    flush_door, interrupts disabled (a local Ctrl-K)
//     7 low      wait_transmit_low
//     8 empty    wait_transmit_empty
//     9 points   p + 1 interrupt points (the door at work elsewhere)
//   The far side:
//     10 type    the caller sends the next p + 1 bytes
//     11 key     the caller sends serial_keys[p]
//     12 status  Carrier Detect (bit 0) and Clear To Send (bit 1) as p
//                says; bit 2 the caller hangs up as well
//     13 error   the next byte received comes with the LSR errors p << 1
//     14 read    p 0: the caller stops taking output; 1: takes it again;
//                else it takes caller_speeds[p] bytes a second
//     15 clock   the clock moves on caller_steps_ms[2 * p]
// A missing byte reads as 0.
#pragma once

#include <cstdint>
#include <string_view>

enum serial_operation : uint8_t {
    serial_open = 0,
    serial_board = 1,
    serial_close = 2,
    serial_write_op = 3,
    serial_read_op = 4,
    serial_kick = 5,
    serial_flush = 6,
    serial_wait_low = 7,
    serial_wait_empty = 8,
    serial_points = 9,
    serial_type = 10,
    serial_key = 11,
    serial_status = 12,
    serial_error = 13,
    serial_caller_reads = 14,
    serial_clock = 15,
};
constexpr int serial_kind_shift = 4;
constexpr uint8_t serial_p_bits = 0x0F;
constexpr int serial_board_bytes = 6;

inline constexpr uint8_t serial_op(serial_operation kind, int p) {
    return uint8_t(kind << serial_kind_shift | (p & serial_p_bits));
}

// Absent, the table's; a usual one; none at all; past the 8259's lines.
inline constexpr const char* serial_irq_settings[4] = {nullptr, "3", "0", "9"};
// Absent, the table's; a usual one; below the expansion bus, where no UART
// answers; FFFFh, whose registers wrap round to port 0.
inline constexpr const char* serial_base_settings[4] = {nullptr, "760", "200", "65535"};

// XOFF, XON, Ctrl-K, the abort marker, Enter, Ctrl-C, 0xFF, NUL, and a few
// letters.
inline constexpr uint8_t serial_keys[16] = {19, 17, 11, 227, 13, 3, 255, 0, 'a', 'b', 'N', 'S', 8, 127, 26, 10};
