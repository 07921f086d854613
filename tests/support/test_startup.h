// The one start-up for tests that need the PC model or the program's modules.
// Each start lets go of what an earlier test left wired (the line, the
// console), forgets every module's state once, and brings up the pieces
// asked for, with the pieces they need, in one fixed order: the order of the
// program's own start-up. The machine (memory and the interrupt vectors)
// always comes up afresh.
#pragma once

#include <initializer_list>
#include <string_view>

enum class piece {
    bios_clock,    // the clock service, for the waits
    video,         // the video BIOS and the video memory
    keyboard,      // the keyboard BIOS and its buffer
    dos,           // the DOS services, its files, finds and memory
    multitasker,   // the give-up-time and system services
    signals,       // the host's signal handlers, as the program installs them
    line,          // the caller's line wired from the setting and the serial
                   // hardware behind it; brings up the clock, DOS (for the
                   // vectors) and the multitasker (for the waits)
    console,       // a captured console taking the script's keys; brings up
                   // video and keyboard
    host_console,  // the host's terminal or pipes as the program takes them;
                   // brings up video and keyboard
    door,          // the door as the program starts it: the whole model with
                   // a captured console taking the script's keys, the local
                   // console and the door started, the window's bottom row 23;
                   // with line, the program is given the line's setting
};

struct startup {
    std::string_view line = {};  // setting for the line ("" wires none)
    std::string_view keys = {};  // script for a captured console
};

void start_pieces(std::initializer_list<piece> pieces, const startup& with = {});
