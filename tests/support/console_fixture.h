// The pieces of the PC model that the local console needs, started afresh
// for one test with a captured host console.
#pragma once

#include <string>
#include <string_view>

// Memory, interrupts, video and keyboard BIOS, the multitasker, the events,
// the end steps and a DOS standard output device; no host console yet.
void start_console_model();

// start_console_model with a captured console taking keys from the script.
void start_test_console(std::string_view keys = "");

// The DOS write (function 40h) on handle 1 as the DOS model gives it, or
// refusing with error_code (carry set) when it is not 0, or taking fewer
// bytes than asked when short is true.
void install_stdout_service(int error_code = 0, bool short_write = false);

// Row of the video memory as text, 80 characters.
std::string video_row(int row);
