// What the DOS model and file tests share: the model pieces started afresh,
// the standard text output captured, a scratch folder, environment settings,
// a scripted clock, and a child run as an unprivileged user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/registers.h"

// Memory, interrupts, the clock and DOS started afresh, every module's state
// forgotten (the file layer's and the door's among them); text output
// captured from here on.
void start_dos_test_model();

// Everything written to the standard text output since the last call.
std::string take_text_output();

// A scratch folder, removed with everything in it at the end of its scope.
struct scratch_folder {
    std::string path;
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    std::string at(const std::string& relative) const { return path + "/" + relative; }
    void put(const std::string& relative, const std::string& bytes) const;
    void folder(const std::string& relative) const;
};

// Sets (or with unset, removes) an environment variable for one scope.
struct scoped_environment {
    std::string name;
    scoped_environment(const std::string& variable, const char* value);
    ~scoped_environment();
};

// Replaces the clock service (interrupt 1Ah) with a script of tick counts,
// one per read, the last repeated; counts the reads.
void script_clock(const std::vector<uint32_t>& ticks);
int clock_reads();

// Issues interrupt 21h with the block and returns it.
registers dos_request(registers r);

// A DOS name (zero-terminated) in the program's data segment; DS:DX of the
// block point at it.
void place_dos_name(registers& r, const std::string& name);

// Runs the body in a child process that has dropped to the user nobody and
// returns what the body returned; "child failed: ..." when it could not run.
std::string run_as_nobody(const std::function<std::string()>& body);
