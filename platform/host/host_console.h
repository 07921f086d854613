// The local console on the host. A terminal on standard input and output
// shows the video memory full screen (code page 437 as UTF-8) and gives raw
// keys; otherwise pipe mode copies every byte handed to console_write to
// standard output and takes keys from standard input, one per answer. The
// console is never the caller's line: when standard input or output is the
// line (stdio, a pty that is the line, a socket on descriptors 0 and 1), it
// uses the controlling terminal, or is headless when that is the line too or
// there is none. Pipe keys that end while a port is open with a caller on it
// are only the end of the local keys; otherwise they end in one Ctrl-C.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_services.h"

enum class console_mode { terminal, pipe, headless, captured };

// Chooses the mode, takes the terminal, binds the keyboard source and the
// output flush, and registers the restore as an end step. The host line is
// started first, so that the console knows what to keep off. Standard
// input, output and error that are closed are opened on /dev/null first.
void start_host_console();
console_mode host_console_mode();

// host_console_copy (host_services.h) takes every byte console_write
// shows, in order (pipe mode copies it out). The bell is not among them: it
// reaches the host through host_stdout_device.

// The DOS standard output device (the bell channel writes here): standard
// output in pipe mode, the bell of the terminal in terminal mode. In pipe
// mode the bytes are written out at once, after what the copy holds, so that
// the device's refusal is known: the result is 0, or the host's errno
// (EBADF for a standard output found closed, ENOSPC, EPIPE...). A terminal
// refuses once its output has failed.
int host_stdout_device(const uint8_t* bytes, int count);

// The screen's cells changed (terminal mode redraws at its next flush).
void note_video_changed();

// Rows of the host terminal (25 where unknown): the display's rows, which
// the wiring gives the video BIOS.
uint8_t host_terminal_rows();

// The keyboard looks for keys (through the wiring): terminal mode reads
// what has arrived without waiting. Pipe keys come only while the door waits.
void poll_host_keys();

// Pipe output is written out at least this often while output runs.
constexpr int pipe_flush_ms = 50;

// Tests: the console takes keys from the script (pipe rules: one key per
// answer, Ctrl-C when the script ends) and keeps its output in memory.
void capture_console(std::string_view key_script);
std::string take_captured_output();

// Puts the terminal back, closes what the console opened, forgets the mode.
void reset_host_console();
