// Real archives: the checked-in ones made by Debian's arc and by the test
// encoder, fresh ones made by arc at test time, and the encoder's archives
// read back by the peer tools.
//
// Every text here is one the filter shows whole (lines of at most 200
// characters, no control byte but tab, backspace, CR and LF), so a view that
// runs to the member's end shows exactly shown_text(original): the decoded
// bytes, with only the CRs dropped and each LF shown as CR LF.
#include <gtest/gtest.h>

#include <set>

#include "archive/arc_format.h"
#include "tests/encoder/crc16.h"
#include "tests/encoder/member_encoder.h"
#include "tests/support/arc_builder.h"
#include "tests/support/test_door.h"
#include "tests/support/generated_text.h"
#include "tests/support/member_views.h"
#include "tests/support/peer_tools.h"

namespace {

std::string original_text(const std::string& name) { return read_whole_file(fixture_path("arc/texts/" + name)); }

std::set<uint16_t> methods_of(const archive_views& views) {
    std::set<uint16_t> methods;
    for (const auto& m : views.members) methods.insert(m.method);
    return methods;
}

void expect_originals_shown(const archive_views& views, const std::string& originals_dir, const std::string& what) {
    for (const auto& m : views.members) {
        std::string original = read_whole_file(originals_dir + "/" + m.name);
        ASSERT_FALSE(original.empty()) << what << " " << m.name;
        EXPECT_EQ(first_difference(m.shown, shown_text(original)), -1) << what << " " << m.name << " method " << m.method;
        EXPECT_EQ(m.position_after, m.data_at) << what << " " << m.name;
    }
    EXPECT_EQ(views.after, "") << what;
}

struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

TEST(ArcFixtures, EveryMemberShowsItsOriginalText) {
    struct {
        const char* archive;
        std::set<uint16_t> methods;  // method 1 is read as 2
    } cases[] = {
        {"ARCMADE.ARC", {2, 3, 4, 8}},
        {"SQUASHED.ARC", {9}},
        {"ENCODED.ARC", {2, 3, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        start_viewing_door();
        archive_views views = view_every_member(fixture_path(std::string("arc/") + c.archive));
        EXPECT_EQ(methods_of(views), c.methods) << c.archive;
        expect_originals_shown(views, fixture_path("arc/texts"), c.archive);
    }
}

TEST(ArcFixtures, ViewingAgainShowsTheSameText) {
    for (const char* archive : {"ARCMADE.ARC", "SQUASHED.ARC", "ENCODED.ARC"}) {
        start_viewing_door();
        archive_views views = view_every_member(fixture_path(std::string("arc/") + archive), 2);
        ASSERT_EQ(views.members.size() % 2, 0u);
        for (size_t i = 0; i < views.members.size(); i += 2)
            EXPECT_TRUE(views.members[i].shown == views.members[i + 1].shown) << archive << " " << views.members[i].name;
    }
}

// The demo archive holds a member in every method, and its texts show whole
// (its two binary members are no texts, so their views say nothing exact).
TEST(ArcFixtures, TheDemoArchive) {
    std::string path = std::string(VOSKO_SOURCE_DIR) + "/samples/DEMO.ARC";
    std::string archive = read_whole_file(path);
    start_viewing_door();
    archive_views views = view_every_member(path);
    std::set<int> methods;
    for (const auto& m : views.members) {
        bool old_header = m.data_at >= 25 && archive[size_t(m.data_at - 25) + 1] == 1;
        methods.insert(old_header ? 1 : m.method);
        if (!m.name.ends_with(".TXT")) continue;
        std::string original = read_whole_file(std::string(VOSKO_SOURCE_DIR) + "/samples/texts/" + m.name);
        EXPECT_EQ(first_difference(m.shown, shown_text(original)), -1) << m.name;
    }
    EXPECT_EQ(methods, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(views.after, "");
}

// arc writes squeezed members whose coded bits run out inside the end-of-file
// code. The view takes the member's coded bytes to its last one and not one
// byte more: member_remaining, which the count and tree do not lower, is left
// at exactly their size.
TEST(ArcFixtures, SqueezedMembersFromArcEndAtTheirOwnLastByte) {
    std::string archive = read_whole_file(fixture_path("arc/ARCMADE.ARC"));
    start_viewing_door();
    archive_views views = view_every_member(fixture_path("arc/ARCMADE.ARC"));
    int squeezed = 0;
    for (size_t i = 0; i < views.members.size(); ++i) {
        const member_view& m = views.members[i];
        if (m.method != method_squeezed) continue;
        ++squeezed;
        ASSERT_LT(i + 1, views.members.size()) << m.name << " has no member after it";
        int32_t nodes = int16_t(le16(reinterpret_cast<const uint8_t*>(archive.data()) + m.data_at));
        EXPECT_EQ(m.remaining_after, 2 + 4 * nodes) << m.name;
        EXPECT_EQ(first_difference(m.shown, shown_text(original_text(m.name))), -1) << m.name;
    }
    EXPECT_EQ(squeezed, 2);
}

TEST(ArcFixtures, FreshArchivesFromArc) {
    if (!have_program("arc")) GTEST_SKIP() << "Debian's arc is not installed";
    scratch_dir dir;
    struct {
        const char* name;
        text_kind kind;
        size_t bytes;
    } texts[] = {
        {"PROSE1.TXT", text_kind::prose, 900},     {"PROSE2.TXT", text_kind::prose, 70000},
        {"SKEWED1.TXT", text_kind::skewed, 3000},  {"SKEWED2.TXT", text_kind::skewed, 20000},
        {"BYTES1.TXT", text_kind::every_byte, 2000}, {"BYTES2.TXT", text_kind::every_byte, 9000},
    };
    std::string names;
    for (const auto& t : texts) {
        write_file(dir.path + "/" + t.name, generated_text(t.kind, t.bytes, uint32_t(t.bytes)));
        names += std::string(" ") + t.name;
    }
    std::string make = "cd " + dir.path + " && arc aw BEST.ARC" + names + " >/dev/null && arc aws STORED.ARC" + names +
                       " >/dev/null && arc awq SQUASHED.ARC" + names + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::set<uint16_t> methods;
    for (const char* archive : {"BEST.ARC", "STORED.ARC", "SQUASHED.ARC"}) {
        start_viewing_door();
        archive_views views = view_every_member(dir.path + "/" + archive);
        EXPECT_EQ(views.members.size(), std::size(texts)) << archive;
        expect_originals_shown(views, dir.path, archive);
        for (uint16_t m : methods_of(views)) methods.insert(m);
    }
    EXPECT_EQ(methods, (std::set<uint16_t>{2, 3, 4, 8, 9}));
}

// Each peer reads a one-member archive of the encoder's (unar misreads
// archives with several crunched or squashed members, whoever made them).
// nomarch has no method 7.
TEST(ArcFixtures, EncoderArchivesDecodeWithPeerTools) {
    struct {
        const char* tool;
        std::set<int> methods;
    } peers[] = {
        {"nomarch", {1, 2, 3, 4, 5, 6, 8, 9}},
        {"unar", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"arc", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    std::string original = generated_text(text_kind::prose, 60000, 5) + generated_text(text_kind::every_byte, 20000, 6);
    for (const auto& peer : peers) {
        if (peer_tool_path(peer.tool).empty()) continue;
        for (int method : peer.methods) {
            scratch_dir dir;
            arc_member m;
            m.method = uint8_t(method);
            m.name = "TEXT.TXT";
            m.data = *encode_member(uint8_t(method), original);
            m.uncompressed_size = int32_t(original.size());
            m.crc = arc_crc16(original);
            write_file(dir.path + "/T.ARC", arc_entry(m) + arc_end());
            std::string decoded;
            if (std::string(peer.tool) == "nomarch") {
                decoded = run_peer_tool("nomarch", {"-p", "T.ARC"}, dir.path);
            } else if (std::string(peer.tool) == "arc") {
                decoded = run_peer_tool("arc", {"p", "T.ARC"}, dir.path);
                if (!decoded.empty() && decoded.back() == '\f') decoded.pop_back();  // arc p ends each member so
            } else {
                run_peer_tool("unar", {"-q", "-o", "out", "T.ARC"}, dir.path);
                decoded = read_whole_file(dir.path + "/out/TEXT.TXT");
            }
            EXPECT_TRUE(decoded == original) << peer.tool << " method " << method;
        }
    }
}

}  // namespace
