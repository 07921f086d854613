// Runs a piece of the test in a forked child, with its standard input and
// output on pipes or on a pseudo-terminal, and collects what it wrote and
// how it ended.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>

// Milliseconds of the host's monotonic clock as the real host calls read it,
// whatever replacement a test has put in the table: the tests' own time-outs
// and measurements run on it.
int64_t real_monotonic_ms();

struct child_end {
    std::string output;  // everything the child wrote to its standard output
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;      // the signal that ended it, 0 for none
};

// The parent's side while the child runs: where its keys go and its
// output comes from, and the output read so far.
struct child_io {
    int pid = -1;
    int keys_fd = -1;
    int output_fd = -1;
    int terminal_fd = -1;  // the pseudo-terminal's slave, for its modes
    std::string output;
};

// The child runs body and exits with its result (end_program exits too);
// talk runs in the parent meanwhile and must leave the child running or ended.
// A child that has not ended 20 seconds after talk is killed (SIGKILL).
using child_body = std::function<int()>;
using child_talk = std::function<void(child_io& io)>;

// Standard input and output are pipes; keys_fd is closed after talk.
child_end run_on_pipes(const child_body& body, const child_talk& talk);

// Standard input and output are one pseudo-terminal of rows x columns (not
// the child's controlling terminal); keys_fd is its master. The slave's modes before the start and after the
// end are returned as well.
struct terminal_end : child_end {
    termios modes_before{};
    termios modes_after{};
};
terminal_end run_on_terminal(int rows, int columns, const child_body& body, const child_talk& talk);

// Reads what the child writes until its output holds text or timeout_ms
// pass; true when it holds text.
bool read_until(child_io& io, const std::string& text, int timeout_ms = 5000);

// The terminal modes a program may change, compared field by field.
bool same_modes(const termios& a, const termios& b);

// The state letter of a process (R, S, T for stopped...), or 0 once it has gone.
char process_state(int pid);
// Looks every 5 ms until check holds (true) or timeout_ms pass (false).
bool eventually(const std::function<bool()>& check, int timeout_ms = 5000);
