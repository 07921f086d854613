// What the host's settings had to say at start-up, kept for the program to
// take once its screen is up: notices about settings that could not be used
// (shown on the local screen and written to standard error), and the time
// limit a drop file gave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void add_start_notice(std::string_view text);
// The oldest notice not yet taken; false when none is left. The notice is
// written to standard error as it is taken.
bool take_start_notice(std::string& text);

// A setting's value as a notice shows it: control bytes as '?', at most
// max characters (longer ones end in "...").
std::string shown_value(std::string_view value, size_t max = 60);

// One line on standard error ("vosko: " and the text), unless standard error
// is the caller's line.
void write_host_error(std::string_view text);

// The time limit in minutes that the host gave for the visit.
void set_host_time_limit(int16_t minutes);
bool host_time_limit(int16_t& minutes);

// No notices, no time limit.
void reset_start_notes();
