// In-process visits for module tests: every module started afresh and the PC
// model up with a captured console (its output kept in memory, keys from a
// script under the pipe rules: one key per answer, Ctrl-C when it ends).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Starts the door as the program's start-up does, with the given keys.
void start_test_door(std::string_view keys = "");

// What the console has shown since the last call.
std::string door_output();

// A whole visit in this process: run_vosko with the parameters (without the
// program name) and keys. Returns the transcript; sets exit_code.
std::string run_visit_in_process(const std::vector<std::string>& args, std::string_view keys, int& exit_code);

// The path of a checked-in fixture under tests/fixtures.
std::string fixture_path(const std::string& name);

// An archive file holding the bytes, opened as the member loop's archive and
// its first header read (for tests that view a member directly).
struct open_test_archive {
    std::string dir;
    explicit open_test_archive(const std::string& bytes);
    ~open_test_archive();
};
