// Each device of the model bound to its host back end: the one place where
// each learns of the other. The devices and the firmware declare their far
// sides in their own headers (the video memory's display, the keyboard's
// source), and so do the host back ends (the line's wake-up and its port
// bus, the console's keyboard and the cells it draws); each is defined here.
// The UART reaches its line directly, through the byte exchange
// (platform/host/line_exchange.h) and its inline fast path
// (platform/shared/line_fast_path.h).
#include "platform/bios/bios_keyboard.h"
#include "platform/bios/bios_video.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/host_terminal_screen.h"
#include "platform/host/key_arrival.h"
#include "platform/host/line_exchange.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/io_ports.h"

// The port bus behind the host line: brought up with every line, told when
// the line is wired or forgotten.
void start_line_hardware() { start_serial_hardware(); }
void line_wiring_changed() { update_bus_paths(); }

// The line's wake-up is the model's interrupt-point countdown.
void wake_line_at_next_point() { claim_interrupt_point(); }
void wake_line_after_points(int32_t points) { arm_hardware_points(points); }
bool line_wake_points_run_out() { return hardware_points_run_out(); }

// The video memory's display and the keyboard buffer's source: the host
// console.
void video_memory_changed() { note_video_changed(); }
uint8_t display_rows() { return host_terminal_rows(); }
void look_for_keys() { poll_host_keys(); }
bool keys_come_when_looked_for() { return host_console_mode() == console_mode::terminal; }

// The console's keys go to the keyboard BIOS's buffer.
bool key_arrived(uint8_t character, uint8_t scan_code) { return push_key(character, scan_code); }
int keys_unread() { return keys_buffered(); }

// The cells the terminal draws are the video memory's, and its cursor the
// BIOS's.
static_assert(screen_columns == video_columns && screen_rows_held == video_max_rows);
screen_cell screen_cell_at(int row, int column) { return {video_char(row, column), video_attribute(row, column)}; }
int screen_cursor_row() { return video_cursor_row(); }
int screen_cursor_column() { return video_cursor_column(); }
