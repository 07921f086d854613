// The built vosko running beside the test, for visits whose caller is a real
// client: its local keyboard on a pipe the test keeps open (silent unless the
// test types there), its local console's copy read from standard output, and
// its caller's line wherever the test puts it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

constexpr const char* closed_stdin = "(closed)";  // door_options: the door starts with no standard input

struct door_options {
    std::vector<std::string> args;  // the parameters, without the program
    std::vector<std::string> env;   // as run_program takes them; VOSKO_LINE and VOSKO_CALLER_CHARSET
                                    // are unset unless given
    std::string cwd;                // empty: the test's own
    int line_fd = -1;               // handed to the door as descriptor 3 (fd:3, telnet:3)
    int stdio_fd = -1;              // the door's standard input and output instead of the pipes
    std::string stdin_path;         // a file opened as the door's standard input instead of the keys'
                                    // pipe, or closed_stdin
    std::string terminal;           // a tty made the door's controlling terminal; empty: none
};

// Starts the door in a session of its own. keys_fd is its standard input's
// pipe and output_fd reads its standard output's file (both -1 with stdio_fd).
child_io start_door(const door_options& options);

// Waits until the door has ended (killing it 20 seconds on), reads the rest
// of its output, and closes the test's descriptors.
child_end end_door(child_io& io);

// Writes every byte to fd (a pipe or a terminal's master).
void send_bytes(int fd, std::string_view bytes);

// A program on a pseudo-terminal of its own (rows x columns), which is its
// controlling terminal: keys_fd and output_fd are the master.
child_io start_on_terminal(const std::vector<std::string>& argv, int rows = 25, int columns = 80);

// Waits until the program on the terminal has made it raw (no line editing),
// as a client does once it passes each key on; false after timeout_ms.
bool wait_for_raw_terminal(const child_io& io, int timeout_ms = 5000);

// Reads what the process shows for quiet_ms and returns what came meanwhile.
std::string read_for(child_io& io, int quiet_ms);

// Reads until the output holds text at least `times` times or timeout_ms
// pass; true when it does.
bool wait_for_text(child_io& io, const std::string& text, size_t times = 1, int timeout_ms = 10000);

// How often part occurs in text.
size_t count_of(const std::string& text, const std::string& part);
