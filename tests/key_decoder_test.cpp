// Terminal byte sequences to keyboard BIOS keystrokes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/key_decoder.h"

namespace {

using keystrokes = std::vector<std::pair<int, int>>;  // (character, scan code)

// Decodes all of bytes as the terminal does: a prefix waits for more, and
// once the input pauses it is taken as typed.
keystrokes decode_all(const std::string& bytes) {
    keystrokes keys;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data());
    int left = int(bytes.size());
    while (left > 0) {
        // Zero bytes used means that the input could still become a longer sequence. The second
        // call says that no more is coming, and then the decoder has to take something. For ESC [
        // alone it takes the ESC as a key, and the bracket is decoded on the next round.
        decoded_key key = decode_key(at, left, false);
        if (key.used == 0) key = decode_key(at, left, true);
        // A decoder that takes nothing would keep this loop running forever, and one that takes
        // too much would read past the string, so either ends the case as a failure.
        if (key.used <= 0 || key.used > left) {
            ADD_FAILURE() << "decoder took " << key.used << " of " << left << " bytes";
            break;
        }
        // Bytes can be used up without giving a key, as with unknown sequences and characters that
        // code page 437 does not have.
        if (key.has_key) keys.push_back({key.character, key.scan_code});
        at += key.used;
        left -= key.used;
    }
    return keys;
}

struct sequence_case {
    const char* name;
    std::string bytes;
    keystrokes keys;
};

TEST(KeyDecoder, SequencesToKeystrokes) {
    // Keys without a character give 0 and their scan code, while characters from UTF-8 give their
    // code page 437 value and scan code 0. A sequence that is well formed but unknown is swallowed
    // whole, so ESC [99~ab gives only a and b. One broken by a byte that cannot belong to it is
    // not swallowed: ESC comes out as a key and the bytes after it are decoded afresh.
    const sequence_case cases[] = {
        {"letter", "a", {{'a', 0x1E}}},
        {"capital and digit", "Q7", {{'Q', 0x10}, {'7', 0x08}}},
        {"space", " ", {{' ', 0x39}}},
        {"enter", "\r", {{13, 0x1C}}},
        {"tab", "\t", {{9, 0x0F}}},
        {"backspace as DEL", "\x7f", {{8, 0x0E}}},
        {"backspace as BS", "\b", {{8, 0x0E}}},
        {"ctrl-c", "\x03", {{3, 0x2E}}},
        {"ctrl-k", "\x0b", {{11, 0x25}}},
        {"nul reads as one 0", std::string(1, '\0'), {{0, 0}}},
        {"lone escape", "\x1b", {{27, 0x01}}},
        {"up", "\x1b[A", {{0, 0x48}}},
        {"down", "\x1b[B", {{0, 0x50}}},
        {"right", "\x1b[C", {{0, 0x4D}}},
        {"left", "\x1b[D", {{0, 0x4B}}},
        {"up in application mode", "\x1bOA", {{0, 0x48}}},
        {"home", "\x1b[H", {{0, 0x47}}},
        {"home as 1~", "\x1b[1~", {{0, 0x47}}},
        {"home as 7~", "\x1b[7~", {{0, 0x47}}},
        {"home in application mode", "\x1bOH", {{0, 0x47}}},
        {"end", "\x1b[F", {{0, 0x4F}}},
        {"end as 4~", "\x1b[4~", {{0, 0x4F}}},
        {"insert", "\x1b[2~", {{0, 0x52}}},
        {"delete", "\x1b[3~", {{0, 0x53}}},
        {"page up", "\x1b[5~", {{0, 0x49}}},
        {"page down", "\x1b[6~", {{0, 0x51}}},
        {"F1", "\x1bOP", {{0, 0x3B}}},
        {"F2", "\x1bOQ", {{0, 0x3C}}},
        {"F3", "\x1bOR", {{0, 0x3D}}},
        {"F4", "\x1bOS", {{0, 0x3E}}},
        {"F1 as 11~", "\x1b[11~", {{0, 0x3B}}},
        {"F1 on the Linux console", "\x1b[[A", {{0, 0x3B}}},
        {"F5 on the Linux console", "\x1b[[E", {{0, 0x3F}}},
        {"F5", "\x1b[15~", {{0, 0x3F}}},
        {"F6", "\x1b[17~", {{0, 0x40}}},
        {"F7", "\x1b[18~", {{0, 0x41}}},
        {"F8", "\x1b[19~", {{0, 0x42}}},
        {"F9", "\x1b[20~", {{0, 0x43}}},
        {"F10", "\x1b[21~", {{0, 0x44}}},
        {"F11", "\x1b[23~", {{0, 0x85}}},
        {"F12", "\x1b[24~", {{0, 0x86}}},
        {"modified up is up", "\x1b[1;5A", {{0, 0x48}}},
        {"modified delete is delete", "\x1b[3;2~", {{0, 0x53}}},
        {"keys in a row", "x\x1b[Ay\x1b[3~", {{'x', 0x2D}, {0, 0x48}, {'y', 0x15}, {0, 0x53}}},
        {"unknown numbered sequence then text", "\x1b[99~ab", {{'a', 0x1E}, {'b', 0x30}}},
        {"unknown letter sequence then text", "\x1b[Zq", {{'q', 0x10}}},
        {"unknown application key then text", "\x1bOzq", {{'q', 0x10}}},
        {"broken sequence keeps its bytes", "\x1b[\rq", {{27, 0x01}, {'[', 0x1A}, {13, 0x1C}, {'q', 0x10}}},
        {"escape then a letter", "\x1bx", {{27, 0x01}, {'x', 0x2D}}},
        {"escape then an arrow", "\x1b\x1b[A", {{27, 0x01}, {0, 0x48}}},
        {"escape and bracket at a pause", "\x1b[", {{27, 0x01}, {'[', 0x1A}}},
        {"linux console prefix at a pause", "\x1b[[", {{27, 0x01}, {'[', 0x1A}, {'[', 0x1A}}},
        {"UTF-8 in code page 437", "\xc3\xa9\xe2\x96\x91", {{0x82, 0}, {0xB0, 0}}},
        {"UTF-8 outside code page 437", "\xe2\x82\xac" "a", {{'a', 0x1E}}},
        {"stray continuation byte", "\xa9" "a", {{'a', 0x1E}}},
        {"cut UTF-8 at a pause", "\xc3", {}},
        {"broken UTF-8 keeps the next byte", "\xc3" "a", {{'a', 0x1E}}},
    };
    for (const sequence_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_all(c.bytes), c.keys);
    }
}

TEST(KeyDecoder, SequenceCutAnywhereWaitsForTheRest) {
    for (std::string sequence : {"\x1b[A", "\x1bOP", "\x1b[24~", "\x1b[1;5A", "\x1b[[B", "\xe2\x96\x91"}) {
        // Leaves out the first byte, an ESC or the start of a UTF-8 character, which would not
        // print well in the trace.
        SCOPED_TRACE(sequence.substr(1));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sequence.data());
        // Every proper prefix must ask for more: ESC [24~ is tried with 1 to 4 of its 5 bytes.
        for (int cut = 1; cut < int(sequence.size()); ++cut) EXPECT_EQ(decode_key(bytes, cut, false).used, 0) << cut;
        // The complete sequence is decided at once, without the pause that a lone ESC needs.
        decoded_key whole = decode_key(bytes, int(sequence.size()), false);
        EXPECT_EQ(whole.used, int(sequence.size()));
        EXPECT_TRUE(whole.has_key);
    }
}

TEST(KeyDecoder, OverlongSequenceIsNotOne) {
    // Twenty digits are more than the decoder accepts in a sequence. Unlike ESC [99~, this one is
    // not swallowed as unknown but falls apart into single keys.
    std::string bytes = "\x1b[" + std::string(20, '1') + "~";
    keystrokes keys = decode_all(bytes);
    ASSERT_FALSE(keys.empty());
    // Only the two ends are checked: ESC as its own key at the front, and at the back the tilde,
    // which a swallowed sequence would not have left.
    EXPECT_EQ(keys.front(), std::make_pair(27, 0x01));
    EXPECT_EQ(keys.back(), std::make_pair(int('~'), 0x29));
}

// Here a byte is a whole key, with no waiting and no translation. 127 stays 127 where decode_key
// makes it 8, 27 is Escape at once, and 0xE3 is a character of its own instead of the start of a
// UTF-8 sequence.
TEST(KeyDecoder, PlainKeysTakeTheByteAsItIs) {
    const std::pair<int, keystrokes> cases[] = {
        {0, {{0, 0}}},           {3, {{3, 0x2E}}},       {27, {{27, 0x01}}},
        {127, {{127, 0x0E}}},    {'\n', {{10, 0x1C}}},   {'~', {{'~', 0x29}}},
        {0xE3, {{0xE3, 0}}},     {'|', {{'|', 0x2B}}},   {31, {{31, 0x0C}}},
    };
    for (const auto& [byte, expected] : cases) {
        decoded_key key = plain_key(uint8_t(byte));
        EXPECT_EQ(key.used, 1);
        // Wrapped in a list of one so that it compares directly with the expected keystrokes.
        EXPECT_EQ((keystrokes{{key.character, key.scan_code}}), expected) << byte;
    }
}

}  // namespace
