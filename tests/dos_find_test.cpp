// The DOS name match behind find-first: each part of a name apart.
#include "platform/dos/dos_find.h"

#include <gtest/gtest.h>

namespace {

// What follows a star within its part is ignored, so "A*B.TXT" takes "AXX.TXT". A question mark
// may stand for nothing at the end of a part, as "A?" on "A", but not before a further character,
// as "A?C" on "AC".
TEST(DosWildcards, PartsMatchApartAsOnDos) {
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true},       {"*.*", "A.TXT", true},      {"*.", "README", true},
        {"*.", "A.TXT", false},        {"*", "README", true},       {"*", "A.TXT", false},
        {"A*B.TXT", "AXX.TXT", true},  {"A?", "A", true},           {"A?C", "AC", false},
        {"?.TXT", ".TXT", false},      {"*.T?T", "x.txt", true},    {"*.T?", "x.txt", false},
        {"read*.*", "README.DOC", true}, {"*.TAR.GZ", "A.B.GZ", true}, {"*.GZ", "A.TAR.GZ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
