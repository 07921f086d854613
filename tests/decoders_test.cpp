// The decoders through the real member stream into the real text filter:
// hand-made members, each followed by another member that no view may show.
#include <gtest/gtest.h>

#include "system/memory_blocks.h"
#include "tests/encoder/dynamic_lzw_encoder.h"
#include "tests/encoder/member_encoder.h"
#include "tests/encoder/static_lzw_encoder.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"
#include "tests/support/generated_text.h"
#include "tests/support/member_views.h"
#include "text/pager.h"
#include "text/text_filter.h"

namespace {

const std::string invalid = "Abort: Invalid archive\r\n";

struct stored_case {
    const char* what;
    uint8_t method;
    std::string stored;
    std::string shown;
    int16_t controls = 0;
};

void expect_views(const std::vector<stored_case>& cases) {
    for (const auto& c : cases) {
        start_viewing_door();
        member_view view = view_stored_bytes(c.method, c.stored);
        EXPECT_EQ(view.shown, c.shown) << c.what;
        EXPECT_EQ(view.controls, c.controls) << c.what;
    }
}

std::string codes9(const std::vector<uint16_t>& codes) { return pack_dynamic_codes(codes, 13); }
std::string codes8(const std::vector<uint16_t>& codes) { return "\x0C" + pack_dynamic_codes(codes, 12); }

TEST(Decoders, WorkedExamples) {
    expect_views({
        {"run of five", 3, hex_bytes("41 90 05"), "AAAAA\r\n"},
        {"literal marker", 3, hex_bytes("41 90 00"), "A\x90\r\n"},
        {"literal marker, then a run of the byte before it", 3, hex_bytes("41 90 00 90 03"), "A\x90" "AA\r\n"},
        {"a run of one adds nothing", 3, hex_bytes("41 90 01 42"), "AB\r\n"},
        {"the longest run", 3, hex_bytes("41 90 FF"), std::string(255, 'A') + "\r\n"},
        {"squeezed: two nodes, end-of-file code inside the byte", 4, hex_bytes("02 00 BE FF 01 00 BD FF FF FE 32"),
         "ABA\r\n"},
        {"method 5: the second code names the slot about to be filled", 5, hex_bytes("0A 5D 1F 0A 50"), "AAAA\r\n"},
        {"method 7: the same string under the multiplicative hash", 7, hex_bytes("84 03 61 84 00"), "AAAA\r\n"},
        {"method 5: four codes", 5, hex_bytes("0A 50 82 D6 69 8B"), "ABABABA\r\n"},
        {"method 9: 65 66 257 259, the last equal to free entry", 9, hex_bytes("41 84 04 1C 08"), "ABABABA\r\n"},
        {"method 9: 65 257 258 65", 9, hex_bytes("41 02 0A 0C 02"), "AAAAAAA\r\n"},
        {"method 8: width byte, then the same codes", 8, hex_bytes("0C 41 84 04 1C 08"), "ABABABA\r\n"},
    });
}

// The first code of a static member names a slot of the table as first
// filled, so it shows where each single byte was placed.
TEST(Decoders, SingleBytesTakeTheirHashedOrProbedSlots) {
    struct {
        uint8_t method;
        uint16_t code;
        std::string shown;
        int16_t controls;
    } cases[] = {
        {5, 2048, "", 1},        // byte 0
        {5, 0, "", 1},           // byte 1: its sum is 0 under both hashes
        {5, 1999, " ", 0},
        {5, 165, "A", 0},        // probed: its hash 64 holds byte 2
        {5, 48, "\xF2", 0},      // probed past 4095
        {5, 3000, "", 1},        // a free slot reads as byte 0
        {6, 165, "A", 0},
        {7, 1311, "", 1},
        {7, 319, " ", 0},
        {7, 2112, "A", 0},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        member_view view = view_stored_bytes(c.method, pack_static_codes({c.code}));
        EXPECT_EQ(view.shown, c.shown + "\r\n") << int(c.method) << " code " << c.code;
        EXPECT_EQ(view.controls, c.controls) << int(c.method) << " code " << c.code;
    }
}

TEST(Decoders, SqueezedTreesAndTheirDamage) {
    std::string two_nodes = hex_bytes("02 00 BE FF 01 00 BD FF FF FE");
    // Eight nodes in a row on the 0 side, the last one's 0 child beyond the
    // tree: a path of eight 0 bits, reported once a ninth bit is there.
    std::string eight_deep = hex_bytes("08 00");
    for (int i = 0; i < 7; ++i) eight_deep += std::string(1, char(i + 1)) + hex_bytes("00 FF FE");
    eight_deep += hex_bytes("2C 01 FF FE");
    std::string tree_256 = hex_bytes("00 01 BE FF FF FE");
    for (int i = 1; i < 256; ++i) tree_256 += hex_bytes("FF FE FF FE");
    expect_views({
        {"no nodes: the first bit decodes end of file", 4, hex_bytes("00 00 41 41"), "\r\n"},
        {"256 nodes are taken", 4, tree_256 + hex_bytes("02"), "A\r\n"},
        {"257 nodes", 4, hex_bytes("01 01") + tree_256, invalid + "\r\n"},
        {"-1 nodes", 4, hex_bytes("FF FF BE FF FF FE 00"), invalid + "\r\n"},
        {"a child naming a node that was not read", 4, hex_bytes("01 00 01 00 FF FE 00"), invalid + "\r\n"},
        {"a child beyond the table", 4, hex_bytes("01 00 2C 01 FF FE 00"), invalid + "\r\n"},
        {"a leaf below -257 is a symbol above 256, a control", 4, hex_bytes("01 00 00 FE FF FE 02"), "\r\n", 1},
        {"coded bits that end inside a code", 4, two_nodes + hex_bytes("02"), "ABAAAAA\r\n"},
        {"a node cycle runs only to the member's end", 4, hex_bytes("01 00 00 00 00 00 FF FF FF"), "\r\n"},
        {"a child beyond the tree after the last bit", 4, eight_deep + hex_bytes("00"), "\r\n"},
        {"and with a bit after it", 4, eight_deep + hex_bytes("00 00"), invalid + "\r\n"},
    });
}

TEST(Decoders, SqueezedTakesNoCodedByteAfterTheEndOfFileCode) {
    start_viewing_door();
    member_view view = view_stored_bytes(4, hex_bytes("02 00 BE FF 01 00 BD FF FF FE 32 41 41"));
    EXPECT_EQ(view.shown, "ABA\r\n");
    // The tree is not counted against member_remaining; one coded byte was taken.
    EXPECT_EQ(view.remaining_after, 13 - 1);
}

TEST(Decoders, StaticCodeStreams) {
    uint16_t i_slot = single_byte_slot('I', slot_hash::mid_square);
    uint16_t blank_slot = single_byte_slot(' ', slot_hash::multiplicative);
    expect_views({
        {"no stored byte", 5, "", "\r\n"},
        {"one stored byte is no code", 5, hex_bytes("0A"), "\r\n"},
        {"two bytes are the first code", 5, hex_bytes("0A 50"), "A\r\n"},
        {"four bytes are two codes, the fourth byte alone none", 5, hex_bytes("0A 50 82 D6"), "AB\r\n"},
        // Slot 546 is free and the string (546, 'I') hashes to it, so it
        // becomes its own predecessor: the walk fills the stack.
        {"a predecessor cycle fills the output stack", 5, pack_static_codes({546, i_slot, 546}), invalid + "\r\n", 1},
        {"the same under the multiplicative hash", 7, pack_static_codes({249, blank_slot, 249}), invalid + "\r\n", 1},
    });
}

TEST(Decoders, DynamicCodeStreams) {
    expect_views({
        {"method 8 width byte 11", 8, hex_bytes("0B 41 84 04 1C 08"), invalid + "\r\n"},
        {"method 8 width byte 13", 8, hex_bytes("0D 41 84 04 1C 08"), invalid + "\r\n"},
        {"method 8 with no stored byte", 8, "", invalid + "\r\n"},
        {"method 9 with no stored byte", 9, "", "\r\n"},
        {"one byte is less than a code", 9, hex_bytes("41"), "\r\n"},
        {"two bytes hold one code", 9, hex_bytes("41 00"), "A\r\n"},
        {"four bytes of a group hold three codes", 9, hex_bytes("41 84 04 1C"), "ABAB\r\n"},
        {"CLEAR mid-stream and as the last code", 9, codes9({65, 66, 256, 67, 256}), "ABC\r\n"},
        {"after CLEAR the first new string is 256, the next 257", 9, codes9({65, 66, 256, 67, 68, 257}),
         "ABCDCD\r\n"},
        {"the same through the run-length stage", 8, codes8({65, 66, 256, 67, 68, 257}), "ABCDCD\r\n"},
        {"a first code above 255 is passed on as itself", 9, codes9({300}), "\r\n", 1},
        {"then a code beyond free entry repeats the last string", 9, codes9({300, 65, 400}), "AAA\r\n", 1},
        {"a first code above 255 through the run-length stage", 8, codes8({300}), "\r\n", 1},
        // 258 makes entry 257 (65, 'A') and the next code makes entry 258
        // with 258 as its own predecessor: the walk fills the stack.
        {"a predecessor cycle fills the output stack", 9, codes9({65, 258, 65, 258}), invalid + "\r\n"},
        {"the same at 12 bits", 8, codes8({65, 258, 65, 258}), invalid + "\r\n"},
    });
}

TEST(Decoders, WidthGrowsAndTheFullTableKeepsDecoding) {
    // 'A' and 'B' in turns never repeat a string longer than the table grows,
    // so a code is read at every width, and codes keep coming once it is full.
    std::vector<uint16_t> codes;
    std::string expected;
    for (int i = 0; i < 8300; ++i) {
        codes.push_back(i % 2 ? 66 : 65);
        expected += i % 2 ? 'B' : 'A';
        if (i % 100 == 99) {
            codes.push_back(10);
            expected += '\n';
        }
    }
    codes.push_back(257);  // entry 257 is "AB"
    expected += "AB";
    for (int max_width : {12, 13}) {
        start_viewing_door();
        std::string stored = pack_dynamic_codes(codes, max_width);
        member_view view = view_stored_bytes(max_width == 12 ? 8 : 9, max_width == 12 ? "\x0C" + stored : stored);
        EXPECT_EQ(view.shown, shown_text(expected)) << max_width;
    }
}

TEST(Decoders, GeneratedTextsRoundTripThroughTheEncoder) {
    // Large enough that every table fills and every width is used.
    for (text_kind kind : {text_kind::prose, text_kind::every_byte}) {
        std::string original = generated_text(kind, 120000, 7);
        for (int method : {3, 4, 5, 6, 7, 8, 9}) {
            start_viewing_door();
            member_view view = view_stored_bytes(uint8_t(method), *encode_member(uint8_t(method), original));
            EXPECT_EQ(first_difference(view.shown, shown_text(original)), -1) << "method " << int(method);
        }
    }
}

// Every method's stored data cut at every length, the member's header saying
// so and the next member following: the view ends, the next member is read
// whole, and what is shown is the start of what the whole member shows (for
// a squeezed member once its tree is whole: a cut tree is read on into what
// follows, as the layout has it).
TEST(Decoders, StoredDataCutAtEveryLength) {
    std::string original = generated_text(text_kind::prose, 500, 11) + generated_text(text_kind::every_byte, 300, 12);
    std::vector<std::pair<uint8_t, std::string>> members;
    for (int method : {2, 3, 5, 6, 7, 8, 9}) members.push_back({uint8_t(method), *encode_member(uint8_t(method), original)});
    start_viewing_door();
    archive_views arc_made = view_every_member(fixture_path("arc/ARCMADE.ARC"));
    std::string archive = read_whole_file(fixture_path("arc/ARCMADE.ARC"));
    for (const auto& m : arc_made.members)
        if (m.name == "D_SQUEEZ.TXT") members.push_back({4, archive.substr(size_t(m.data_at), size_t(m.stored_size))});
    ASSERT_EQ(members.size(), 8u);
    for (const auto& [method, stored] : members) {
        start_viewing_door();
        std::string whole = view_stored_bytes(method, stored).shown;
        size_t tree = method == 4 ? 2 + 4 * size_t(uint8_t(stored[0]) | uint8_t(stored[1]) << 8) : 0;
        for (size_t length = 0; length < stored.size(); ++length) {
            start_viewing_door();
            arc_member cut;
            cut.method = method;
            cut.data = stored.substr(0, length);
            arc_member next;
            next.name = "NEXT.TXT";
            next.data = "the next member\r\n";
            archive_views views = view_hand_made({cut, next});
            ASSERT_FALSE(views.members.empty()) << int(method) << " cut at " << length;
            const std::string& shown = views.members[0].shown;
            if (shown.find("Abort: Invalid archive") != std::string::npos) {
                EXPECT_TRUE((method == 4 && length < tree) || (method == 8 && length == 0))
                    << int(method) << " cut at " << length;
                continue;
            }
            // A cut tree may run to the file's end, which stops the archive.
            if (method == 4 && length < tree) continue;
            ASSERT_EQ(views.members.size(), 2u) << int(method) << " cut at " << length;
            EXPECT_EQ(views.members[1].shown, "the next member\r\n\r\n") << int(method) << " cut at " << length;
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(whole.compare(0, shown.size() - 2, shown, 0, shown.size() - 2), 0)
                << int(method) << " cut at " << length;
        }
    }
}

// "a\nb", then "x", then the string "\nb" as one code: with two lines left
// the second line feed ends the run while "b" is still on the output stack;
// the string is passed on whole, and the filter drops the "b".
TEST(Decoders, AnAbortedRunPassesOnTheStringBeingDecoded) {
    std::string text = "a\nbx\nbcd";
    const std::string enough =
        "\r\nYou've seen enough.  Please download this file if you want to see more.\r\n";
    for (int method : {5, 6, 7, 8, 9}) {
        start_viewing_door();
        lines_left = 2;
        member_view view = view_stored_bytes(uint8_t(method), *encode_member(uint8_t(method), text));
        EXPECT_EQ(view.shown, "a\r\nbx\r\n" + enough + "\r\n") << int(method);
        EXPECT_EQ(view.held, "") << int(method);
    }
}

// After a Ctrl-Z the decoder runs down what it holds, as it always did:
// nothing of it is shown, but the run-length stage's previous value carries
// over into the next view (here a packed member of 90h 04: three more of it)
// and damage it meets in the stored bytes already read is reported. Dynamic
// LZW finishes the code group it is in, static LZW the string, squeezed the
// byte.
TEST(Decoders, WhatADecoderStillDoesAfterACtrlZ) {
    // Enough codes after each case's own that its last ones are not near the
    // member's end, where everything is passed on at once anyway.
    auto padded = [](std::vector<uint16_t> codes) {
        codes.insert(codes.end(), 40, 'x');
        return codes;
    };
    std::vector<uint16_t> group_then_damage = {26, 65, 65, 65, 65, 65, 65, 65, 265, 65, 265};
    uint16_t ctrl_z = single_byte_slot(26, slot_hash::mid_square);
    uint16_t i_slot = single_byte_slot('I', slot_hash::mid_square);
    uint16_t a_slot = single_byte_slot('A', slot_hash::mid_square), b_slot = single_byte_slot('B', slot_hash::mid_square);
    struct {
        const char* what;
        uint8_t method;
        std::string stored;
        std::string shown;       // by the member itself
        std::string next_shown;  // by the packed member after it
    } cases[] = {
        {"crunched: the rest of the group goes through the stage", 8, codes8({'A', 26, 'B'}), "A\r\n", "BBB\r\n"},
        {"crunched: the next group is not read", 8, codes8(padded({'A', 26, 'B', 'B', 'B', 'B', 'B', 'B', 'C'})), "A\r\n",
         "BBB\r\n"},
        {"squashed: damage in the same group is reported", 9, codes9({26, 65, 259, 65, 259}), invalid + "\r\n", "\r\n"},
        {"squashed: damage in the next group is not", 9, codes9(padded(group_then_damage)), "\r\n", "\r\n"},
        {"crunched, method 6: no code after the string", 6, pack_static_codes(padded({a_slot, ctrl_z, b_slot})), "A\r\n",
         "\r\n"},
        {"crunched, method 5: damage after it is not reached", 5, pack_static_codes(padded({ctrl_z, 546, i_slot, 546})), "\r\n",
         "\r\n"},
        // Node 0 = (node 1, node 2), node 1 = ('A', 1Ah), node 2 = ('B', end of
        // file): A 1Ah B B fill the first byte, A and the end the second.
        {"squeezed: the rest of the byte goes through the stage", 4,
         hex_bytes("03 00 01 00 02 00 BE FF E5 FF BD FF FF FE 58 0C"), "A\r\n", "BBB\r\n"},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        arc_member stopped;
        stopped.method = c.method;
        stopped.data = c.stored;
        arc_member next;
        next.method = 3;
        next.name = "NEXT.TXT";
        next.data = hex_bytes("90 04");
        archive_views views = view_hand_made({stopped, next});
        ASSERT_EQ(views.members.size(), c.shown.find("Abort") == std::string::npos ? 2u : 1u) << c.what;
        EXPECT_EQ(views.members[0].shown, c.shown) << c.what;
        if (views.members.size() == 2) {
            EXPECT_EQ(views.members[1].shown, c.next_shown) << c.what;
        }
    }
}

TEST(Decoders, SqueezedDropsTheSymbolDecodedWhenTheRunIsAborted) {
    // Node 0 = (line feed, node 1), node 1 = ('A', end of file); bits 0 1 0 ...
    start_viewing_door();
    lines_left = 1;
    member_view view = view_stored_bytes(4, hex_bytes("02 00 F5 FF 01 00 BE FF FF FE 02"));
    EXPECT_EQ(view.held, "");
    EXPECT_NE(view.shown.find("You've seen enough."), std::string::npos);
}

TEST(Decoders, EveryWorkAreaIsGivenBack) {
    std::string prose = generated_text(text_kind::prose, 20000, 3);
    std::vector<std::pair<uint8_t, std::string>> members = {
        {5, *encode_member(5, prose)},         {7, *encode_member(7, prose)},
        {8, *encode_member(8, prose)},         {9, *encode_member(9, prose)},
        {8, hex_bytes("0B 00")},               {9, codes9({65, 258, 65, 258})},
        {5, pack_static_codes({546, single_byte_slot('I', slot_hash::mid_square), 546})},
    };
    for (const auto& [method, stored] : members) {
        start_viewing_door();
        int32_t free_before = dos_maxavail();
        view_stored_bytes(method, stored);
        EXPECT_EQ(dos_maxavail(), free_before) << int(method);
    }
}

// Stored sizes that run past the end of the file: the stream gives zeros
// until the size is used up, and every decoder must still come to an end.
TEST(Decoders, MembersThatRunPastTheEndOfTheFile) {
    const int32_t huge = 0x7FFF0000;
    const std::string refused = "\r\nThis is not a text file!\r\n\r\n";
    struct {
        const char* what;
        uint8_t method;
        std::string stored;
        std::string shown;
    } cases[] = {
        {"stored", 2, "AB\r\n", "AB\r\n" + refused},
        {"packed", 3, "AB\r\n", "AB\r\n" + refused},
        // Node 0 = (carriage return, end of file): zero bits would decode
        // carriage returns, which the filter never stops at, for ever.
        {"squeezed, zero bits after the file's end", 4, hex_bytes("01 00 F2 FF FF FE"), "\r\n"},
        {"squeezed, cut inside the tree", 4, hex_bytes("04 00 F2 FF"), "\r\n"},
        {"method 5", 5, pack_static_codes({165}), refused},
        {"method 7", 7, pack_static_codes({2112}), refused},
        {"method 8", 8, "\x0C", refused},
        {"method 9", 9, hex_bytes("41"), refused},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        arc_member m;
        m.method = c.method;
        m.data = c.stored;
        m.stored_size = huge;
        archive_views views = view_hand_made({m}, false);
        ASSERT_EQ(views.members.size(), 1u) << c.what;
        EXPECT_EQ(views.members[0].shown, c.shown) << c.what;
        EXPECT_TRUE(views.members[0].stopped) << c.what;
        // Refused members were skipped to their end; the others ended when the file did.
        if (c.shown.find("not a text file") == std::string::npos) {
            EXPECT_GT(views.members[0].remaining_after, huge - 64) << c.what;
        }
    }
}

}  // namespace
