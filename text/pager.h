// The More check that pages both the directory listing and a viewed member.
#pragma once

// True when the current output is to stop: the aborted flag, a line counter
// of 2000 or more, or the answer N at the More prompt (shown when the line
// counter has reached the page length). NS gives non-stop output.
bool check_more();
