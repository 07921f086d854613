// The file-spec matcher's own rules, where they differ from DOS's.
#include "system/wildcard_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FilespecMatch, PatternsAgainstNames) {
    struct {
        std::string pattern;
        std::string name;
        bool matches;
    } cases[] = {
        // The shortcuts.
        {"*.*", "README", true},
        {"*.*", "", true},
        {"*.*", "A.TXT", true},
        {"*.", "README", true},
        {"*.", "ABC.", true},
        {"*.", "README.TXT", false},
        {"*.", "ABCDEFGHI.J", true},   // the '.' is the tenth character: not searched
        {"*.", "ABCDEFGH.IJ", false},  // the ninth: found, and the matcher needs a name ending in '.'
        {"*.", "", true},
        // A '*' takes one character or more at the end, any run (none too) inside.
        {"*", "README", true},
        {"*", "", false},
        {"A*B", "AB", true},
        {"A*B", "AXYB", true},
        {"A*B", "AXYBC", false},
        {"*.TXT", "README.TXT", true},
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "README.TX", false},
        {"*.TXT", "README.TXTX", false},
        {"*.TXT", ".TXT", true},  // a '*' reached at a real character may take none of it
        {"README.*", "README.TXT", true},
        {"README.*", "README", false},
        {"README.*", "README.", false},
        {"A*.*", "ABC.D", true},
        {"A*.*", "ABC", false},
        {"A*.*", "ABC.", false},
        {"*A*", "BAB", true},
        {"**", "AB", true},
        // '?' takes exactly one real character.
        {"R?AD*", "READ.ME", true},
        {"?ABC", "ABC", false},
        {"ABC?", "ABC", false},
        {"A?C", "ABC", true},
        // Only the name is upper-cased.
        {"README.TXT", "readme.txt", true},
        {"readme.txt", "readme.txt", false},
        {"read?e.txt", "README.TXT", false},
        {"1.2", "1.2", true},
        // Names cut to 12, patterns to 13; a blank ends the name.
        {"ABCDEFGH.IJK", "ABCDEFGH.IJKLMN", true},
        {"ABCDEFGH.IJKL", "ABCDEFGH.IJKL", false},
        {"ABCDEFGH.IJK?X", "ABCDEFGH.IJK", false},
        {"ABCDEFGH.IJK*X", "ABCDEFGH.IJK", false},
        {"*" + std::string(13, '?'), "ABCDEFGHIJKL", true},  // the 14th character, a 13th '?', is cut
        {"A", "A B", true},
        {"A*", "A B", false},
        {"A*", "AB ", true},
        {"", "", true},
        {"", "A", false},
        // A blank in the pattern meets the terminator; the search still ends.
        {"A ", "A", true},
        {"A *B", "A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_filespec(c.pattern, c.name), c.matches) << '"' << c.pattern << "\" vs \"" << c.name << '"';
}

}  // namespace
