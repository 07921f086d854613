// Door output and supervision: the time left.
#include <gtest/gtest.h>

#include "door/door_output.h"
#include "door/door_state.h"
#include "tests/support/test_door.h"

namespace {

TEST(DoorOutput, TimeLeftCountsOnAcrossMidnight) {
    struct {
        const char* what;
        int16_t start, now, limit, left;
    } cases[] = {
        {"23:55 start, 23:59", 1435, 1439, 10, 6},
        {"23:55 start, 00:01", 1435, 1, 10, 4},
        {"23:55 start, 00:05: the time is up", 1435, 5, 10, 0},
        {"the largest limit, one minute past midnight", 1439, 0, 32767, 32766},
        {"a limit of 0 is up at once", 600, 600, 0, 0},
        {"within one day", 600, 700, 90, -10},
    };
    for (const auto& c : cases) {
        start_test_door();
        start_minute = c.start;
        time_limit = c.limit;
        EXPECT_EQ(minutes_left_at(c.now), c.left) << c.what;
    }
}

}  // namespace
