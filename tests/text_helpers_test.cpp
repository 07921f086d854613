// The text and number helpers, one table per function.
#include "system/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives zeros + 1 characters with the only significant digit last, so a row can put the 7 just
// inside or just past a length limit.
std::string zeros_then_seven(size_t zeros) { return std::string(zeros, '0') + "7"; }

// Everything but digits is skipped, the minus sign included, so "-5" gives 5 and "12abc34" gives
// 1234. With 127 zeros the 7 is the 128th character and still counts; with 128 zeros it is the
// 129th and is lost. A number above 2147483647 gives 0 instead of wrapping.
TEST(TextHelpers, DigitsValueKeepsOnlyDigitsOfTheFirst128Characters) {
    struct {
        std::string text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"-5", 5},
        {"12abc34", 1234},
        {"1,024", 1024},
        {"3F8", 38},
        {" 7 ", 7},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"99999999999999999999", 0},
        {zeros_then_seven(100), 7},
        {zeros_then_seven(127), 7},
        {zeros_then_seven(128), 0},
        {zeros_then_seven(200), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(digits_value(c.text), c.value) << c.text;
}

// Both functions see the same 16 bits and differ only in sign: 40000 stays 40000 as a word and
// becomes 40000 - 65536 = -25536 as an int. 70000 - 65536 leaves 4464 for both.
TEST(TextHelpers, DigitsIntAndWordTakeTheLow16Bits) {
    struct {
        const char* text;
        int16_t as_int;
        uint16_t as_word;
    } cases[] = {
        {"32767", 32767, 32767},
        {"32768", -32768, 32768},
        {"40000", -25536, 40000},
        {"65535", -1, 65535},
        {"65536", 0, 0},
        {"70000", 4464, 4464},
        {"-12", 12, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(digits_int(c.text), c.as_int) << c.text;
        EXPECT_EQ(digits_word(c.text), c.as_word) << c.text;
    }
}

// The width is a minimum: a longer number runs past it, and a width of 0 or less adds no fill. The
// text itself stops at 20 characters, counted from the left, so a width of 30 leaves only blanks,
// and 1e30 shows the first 20 of its 31 digits.
TEST(TextHelpers, RealTextFillsOnTheLeftAndNeverCutsDigitsToTheWidth) {
    struct {
        double value;
        int16_t width;
        int16_t decimals;
        std::string text;
    } cases[] = {
        {0, 8, 0, "       0"},
        {12345678, 8, 0, "12345678"},
        {123456789, 8, 0, "123456789"},
        {2147483647, 8, 0, "2147483647"},
        {4294967295.0, 8, 0, "4294967295"},
        {-5, 8, 0, "      -5"},
        {-2147483648.0, 8, 0, "-2147483648"},
        {1.5, 6, 2, "  1.50"},
        {42, 0, 0, "42"},
        {7, -3, 0, "7"},
        {1, 30, 0, std::string(20, ' ')},
        {1e30, 0, 0, "10000000000000000198"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_text(c.value, c.width, c.decimals).view(), c.text) << c.value;
}

// The minus sign counts towards the eight characters, so -9999999 fits but -10000000 loses its
// last digit and reads as -1000000. The 16-bit texts never reach the limit: the longest, "-32768",
// has six characters.
TEST(TextHelpers, DecimalTextsAreCutToEightCharacters) {
    EXPECT_EQ(int_text(0).view(), "0");
    EXPECT_EQ(int_text(-32768).view(), "-32768");
    EXPECT_EQ(int_text(32767).view(), "32767");
    EXPECT_EQ(word_text(65535).view(), "65535");
    struct {
        int32_t value;
        const char* text;
    } longs[] = {
        {0, "0"},
        {-1, "-1"},
        {99999999, "99999999"},
        {123456789, "12345678"},
        {-9999999, "-9999999"},
        {-10000000, "-1000000"},
        {-2147483647 - 1, "-2147483"},
    };
    for (const auto& c : longs) EXPECT_EQ(long_text(c.value).view(), c.text) << c.value;
}

// Higher bits drop out without a trace: 65536 is 0x10000 and shows as "0000", the same as 0.
TEST(TextHelpers, Hex4TextShowsTheLow16BitsWithLeadingZeros) {
    struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0000"}, {175, "00AF"}, {4660, "1234"}, {43981, "ABCD"},
        {-1, "FFFF"}, {65536, "0000"}, {0x12345678, "5678"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex4_text(c.value).view(), c.text) << c.value;
}

// The directory runs through the last backslash or colon, and the extension starts at the first
// dot after it, so "A.B.C" splits into "A" and ".B.C". A forward slash is an ordinary name
// character. The name keeps eight characters, the extension four with its dot.
TEST(TextHelpers, SplitPathSeparatesOnlyAtBackslashAndColon) {
    struct {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"C:\\ARCS\\GAMES.ARC", "C:\\ARCS\\", "GAMES", ".ARC"},
        {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},
        {"A.B.C", "", "A", ".B.C"},
        {"c:games.arc", "c:", "games", ".arc"},
        {"arcs/games.arc", "", "arcs/gam", ".arc"},
        {"DIR.X\\README", "DIR.X\\", "README", ""},
        {"\\", "\\", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        path_parts parts = split_path(c.path);
        EXPECT_EQ(parts.directory.view(), c.directory) << c.path;
        EXPECT_EQ(parts.name.view(), c.name) << c.path;
        EXPECT_EQ(parts.extension.view(), c.extension) << c.path;
    }
    // The directory holds 67 characters, so the cut takes the closing backslash along with the
    // last 13 letters.
    std::string deep = std::string(80, 'D') + "\\F.X";
    EXPECT_EQ(split_path(deep).directory.view(), std::string(67, 'D'));
}

// Four characters are taken from the first dot after the last backslash, hence ".ME." from
// "READ.ME.TXT". With 49 letters in front, the dot is the 50th character and comes back alone;
// with 50 it is out of reach.
TEST(TextHelpers, ExtensionOfLooksAtTheFirst50Characters) {
    struct {
        std::string path;
        const char* extension;
    } cases[] = {
        {"README", ""},
        {"GAMES.ARC", ".ARC"},
        {"READ.ME.TXT", ".ME."},
        {"C:\\X.Y\\NOTE", ""},
        {std::string(49, 'N') + ".TXT", "."},
        {std::string(50, 'N') + ".TXT", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_of(c.path).view(), c.extension) << c.path;
}

// A path counts as DOS style when it starts with a slash, a backslash or a letter and colon; its
// name is then cut to eight characters and its extension to four. Other paths are shown unchanged,
// up to 50 characters.
TEST(TextHelpers, DisplayNameDropsDirectoriesOnlyOfDosStylePaths) {
    struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"C:\\ARCS\\GAMES.ARC", "GAMES.ARC"},
        {"c:games.arc", "games.arc"},
        {"/arcs/games.arc", "games.arc"},
        {"\\ARCS\\LONGFILENAME.ARCHIVE", "LONGFILE.ARC"},
        {"arcs/games.arc", "arcs/games.arc"},
        {"GAMES.ARC", "GAMES.ARC"},
        {"..\\GAMES.ARC", "..\\GAMES.ARC"},
        {"1:GAMES.ARC", "1:GAMES.ARC"},
        {"X", "X"},
        {"\\", ""},
        {"", ""},
        {std::string(60, 'a'), std::string(50, 'a')},
    };
    for (const auto& c : cases) EXPECT_EQ(display_name(c.path).view(), c.shown) << c.path;
}

TEST(TextHelpers, UpcaseAsciiChangesOnlyLowerCaseLetters) {
    // The backquote and the brace are the codes right before 'a' and right after 'z', so a range
    // that is off by one would change them.
    text20 text = std::string_view("az09.-_{}\x80\xE1\xFFmZ`");
    upcase_ascii(text);
    EXPECT_EQ(text.view(), std::string_view("AZ09.-_{}\x80\xE1\xFFMZ`"));
    EXPECT_EQ(text.length, 15);
}

// Fills on the right or cuts, and treats a width above 80 as 80: "ABC" at 100 gets 77 blanks, not
// 97. Zero and negative widths give an empty text.
TEST(TextHelpers, PadTextGivesExactlyTheWidthUpTo80) {
    std::string eighty(80, 'x');
    struct {
        std::string text;
        int16_t width;
        std::string padded;
    } cases[] = {
        {"ABC", 12, "ABC" + std::string(9, ' ')},
        {"FIFTEENCHARNAME", 12, "FIFTEENCHARN"},
        {eighty, 80, eighty},
        {"ABC", 100, "ABC" + std::string(77, ' ')},
        {eighty + "yy", 100, eighty},
        {"", 3, "   "},
        {"ABC", 3, "ABC"},
        {"ABC", 0, ""},
        {"ABC", -4, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pad_text(c.text, c.width).view(), c.padded) << c.text << " " << c.width;
}

TEST(TextHelpers, MinutesOfDayIsTheLocalHourAndMinute) {
    time_t before = time(nullptr);
    int16_t minutes = minutes_of_day();
    time_t after = time(nullptr);
    tm a{}, b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    int first = a.tm_hour * 60 + a.tm_min, last = b.tm_hour * 60 + b.tm_min;
    // The call may straddle a minute (or midnight) between the two readings.
    EXPECT_TRUE(minutes == first || minutes == last) << minutes;
    // The last minute of the day is 23 * 60 + 59 = 1439.
    EXPECT_GE(minutes, 0);
    EXPECT_LE(minutes, 1439);
}

}  // namespace
