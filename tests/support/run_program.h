// Runs the built vosko (or any program) as a child: the given bytes on its
// standard input, its standard output and exit code collected.
#pragma once

#include <string>
#include <vector>

struct program_run {
    std::string output;  // everything written to standard output
    std::string errors;  // everything written to standard error
    int exit_code = -1;  // -1 when it did not exit normally
};

// args excludes the program itself; env entries are NAME=VALUE added to (or
// replacing) the test's environment, or a bare NAME that removes it; cwd
// empty means the test's own.
program_run run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::string& input, const std::vector<std::string>& env = {},
                        const std::string& cwd = "");

// The test's environment with the entries of env applied as run_program
// applies them, as NAME=VALUE texts.
std::vector<std::string> merged_environment(const std::vector<std::string>& env);

// The built vosko with the arguments and keys; VOSKO_LINE and
// VOSKO_CALLER_CHARSET are unset unless env gives them.
program_run run_vosko_binary(const std::vector<std::string>& args, const std::string& keys,
                             const std::vector<std::string>& env = {}, const std::string& cwd = "");

// What a shell command writes to standard output (through popen: a daemon it
// starts, such as a tmux server, does not hold the reading back).
std::string shell_output(const std::string& command);

// The lines of a transcript, split at CR LF (a lone CR or LF stays in its line).
std::vector<std::string> transcript_lines(const std::string& output);
