// What the host's settings had to say at start-up, kept for the program to
// take once its screen is up: notices about settings that could not be used
// (shown on the local screen and written to the sysop's log), and the time
// limit a drop file gave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_services.h"

void add_start_notice(std::string_view text);
// take_start_notice (host_services.h): the oldest notice not yet taken;
// false when none is left. The notice is written to the sysop's log as it
// is taken.

// A setting's value as a notice shows it: control bytes as '?', at most
// max characters (longer ones end in "...").
std::string shown_value(std::string_view value, size_t max = 60);

// The time limit in minutes that the host gave for the visit.
// host_time_limit (host_services.h) reads it; false when none was given.
void set_host_time_limit(int16_t minutes);

// No notices, no time limit.
void reset_start_notes();
