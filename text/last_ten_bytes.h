// The last-ten-bytes rule, stated once. The text filter's refusals (a line
// longer than it holds, a control character too many) act only while the
// member has more than its last ten stored bytes left to pull; within them
// both are silent, so there the filter must see the exact count. A decoder
// that takes stored bytes ahead of the values the filter sees (a run handed
// over whole, bits read ahead) makes the filter see the count after them:
// that is sound only while that count stays above the last ten, where the
// refusals decide as they would have at every count in between.
#pragma once

#include <cstdint>

#include "archive/member_stream.h"

constexpr int32_t near_end_bytes = 10;  // the last stored bytes, within which the refusals are silent

// How many more stored bytes may be pulled with the count still above the
// last ten; below 0 once the count is within them.
inline int32_t pulls_above_last_ten() { return member_remaining - near_end_bytes - 1; }

// The count is above the last ten: the filter's refusals are in force.
inline bool above_last_ten() { return pulls_above_last_ten() >= 0; }

// The stored bytes the read buffer holds that may be taken ahead of the
// filter now (0 when none).
inline int16_t stored_bytes_ahead() {
    int32_t pulls = pulls_above_last_ten();
    int16_t ready = stored_bytes_ready();
    return pulls < ready ? int16_t(pulls > 0 ? pulls : 0) : ready;
}
