// Multitasker detection: which calls each kind of host answers, their order,
// and that a door that never waits makes none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/multitasker.h"
#include "platform/machine/interrupts.h"
#include "platform/bios/multitasker_model.h"
#include "tests/support/test_door.h"

namespace {

// The interrupts issued, as "15:1022" (number and AX), and how the host answers.
std::vector<std::string> calls;
uint16_t desqview_version = 0;  // BX after the version call; 0 means absent
uint8_t status_answer = 0;      // AL after the status call

void record(uint8_t number, const registers& r) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X:%04X", number, r.ax);
    calls.emplace_back(text);
}

void fake_15(registers& r) {
    record(0x15, r);
    if (r.ax == 0x1022) r.bx = desqview_version;
}
void fake_21(registers& r) {
    record(0x21, r);
    if (r.ax == 0xE400) set_low_byte(r.ax, status_answer);
}
void fake_fe(registers& r) { record(0xFE, r); }

TEST(Multitasker, DetectedOnceAtTheFirstGiveUpTime) {
    struct {
        const char* host;
        uint16_t version;
        uint8_t status;
        uint8_t kind;
        std::vector<std::string> first, later;
    } cases[] = {
        {"DESQview: the status call is never made", 0x0200, 1, 0, {"15:1022", "15:1000"}, {"15:1000"}},
        {"the status-call multitasker, AL 1", 0, 1, 1, {"15:1022", "21:E400", "FE:0001"}, {"FE:0001"}},
        {"the status-call multitasker, AL 2", 0, 2, 1, {"15:1022", "21:E400", "FE:0001"}, {"FE:0001"}},
        {"a plain DOS: no later call makes any interrupt", 0, 0, 2, {"15:1022", "21:E400"}, {}},
        {"AL 3 is no multitasker either", 0, 3, 2, {"15:1022", "21:E400"}, {}},
    };
    for (const auto& c : cases) {
        start_test_door();
        install_service(0x15, fake_15);
        install_service(0x21, fake_21);
        install_service(0xFE, fake_fe);
        desqview_version = c.version;
        status_answer = c.status;
        EXPECT_EQ(multitasker_kind, 3) << c.host;
        calls.clear();
        give_up_time();
        EXPECT_EQ(calls, c.first) << c.host;
        EXPECT_EQ(multitasker_kind, c.kind) << c.host;
        calls.clear();
        give_up_time();
        EXPECT_EQ(calls, c.later) << c.host;
    }
    start_test_door();  // the model's own services back
}

// On the host the model answers the version call as DESQview does, so a
// waiting door gives its time away through it.
TEST(Multitasker, OnlyADoorThatWaitsLooksForOne) {
    int exit_code = -1;
    run_visit_in_process({}, "", exit_code);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(version_calls_seen(), 0) << "the usage lines alone never wait";
    EXPECT_EQ(give_up_calls_seen(), 0);
    run_visit_in_process({"MISSING"}, "", exit_code);
    EXPECT_EQ(version_calls_seen(), 0) << "nor does a name that is not found";
    std::string demo = fixture_path("MIXED.ARC");
    run_visit_in_process({demo}, "N\r", exit_code);
    EXPECT_EQ(version_calls_seen(), 1) << "the view question waits: one detection";
    EXPECT_GE(give_up_calls_seen(), 1);
    EXPECT_EQ(multitasker_kind, 0);
}

}  // namespace
