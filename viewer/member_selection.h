// Member selection: passes through the archive, one per file-spec, in which
// every matching member is shown on a line of its own with "Action? ", where
// the caller views it, skips it or quits.
#pragma once

#include <string_view>

#include "system/counted_string.h"

// The latest answer to "Action? "; kept across members, passes and archives.
extern text20 action_answer;

// Passes until the default "none" is taken, Q is answered or the run is
// aborted. name: the archive, at most 50 characters.
void select_members(std::string_view name);
// The member just read by next_member_header: passed over silently when it
// does not match, else offered until it is skipped or the pass is quit.
void offer_member();
// The heading when due, and the member line, without ending the line.
void show_member_line();

void reset_member_selection();
