// The program's DOS services: environment values.
#include "system/dos_services.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/dos_test_support.h"

namespace {

// A value of 300 characters comes back as its first 255 rather than being refused.
TEST(DosServices, EnvironmentValuesAreCutTo255) {
    {
        scoped_environment long_one("VOSKO_TEST_SETTING", std::string(300, 'v').c_str());
        EXPECT_EQ(environment_value("VOSKO_TEST_SETTING").view(), std::string(255, 'v'));
    }
    // The first guard's scope has ended; an absent setting and an empty one both read as empty.
    EXPECT_TRUE(environment_value("VOSKO_TEST_SETTING").empty());
    scoped_environment empty_one("VOSKO_TEST_SETTING", "");
    EXPECT_TRUE(environment_value("VOSKO_TEST_SETTING").empty());
}

}  // namespace
