// The serial port driver against the 8259 and UART models: the open and
// close sequences at register level, then the rings and the interrupt
// routine with a socket pair as the caller's line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "door/door_state.h"
#include "door/supervision.h"
#include "door/serial_port.h"
#include "platform/bios/multitasker_model.h"
#include "platform/host/host_exit.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_line.h"
#include "platform/host/line_exchange.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/io_ports.h"
#include "platform/machine/pic_8259.h"
#include "platform/machine/uart_8250.h"
#include "system/text_helpers.h"
#include "tests/support/scripted_clock.h"
#include "tests/support/serial_line.h"

namespace {

constexpr uint8_t xoff = 19, xon = 17, ctrl_k = 11;

void set_env(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        set_env("COMBASE", nullptr);
        set_env("COMIRQ", nullptr);
        line = make_socket_line();
        start_line(false);
    }
    void TearDown() override {
        set_env("COMBASE", nullptr);
        set_env("COMIRQ", nullptr);
        set_end_trap(nullptr);
        reset_serial_port();
        reset_host_line();
        close_line(line);
    }
    void start_line(bool telnet) {
        start_serial_model(fd_setting(line, telnet));
        start_time_limit();
        default_vector = read_vector(12);
    }
    // Every byte the caller has sent so far that the door stored.
    std::string stored() {
        std::string got;
        for (int i = 0; i < 8; ++i) {
            pump_line();
            while (serial_char_waiting()) got += char(serial_read());
        }
        return got;
    }
    test_line line;
    far_pointer default_vector;
};

std::vector<port_access> writes_of(const std::vector<port_access>& trace) {
    std::vector<port_access> writes;
    for (auto& a : trace)
        if (a.write) writes.push_back(a);
    return writes;
}

TEST_F(SerialPort, OpenSequenceForPortOne) {
    port_out(0x3FC, 0x00);  // as the board left it: nothing raised
    start_port_trace();
    open_port(1);
    auto trace = take_port_trace();
    ASSERT_EQ(port_number, 1);
    struct { uint16_t port; uint8_t value; } expected[] = {
        {0x3FC, 0x03},  // DTR and RTS raised before anything is saved
        {0x3FA, 0xC1},  // FIFO on, trigger 14
        {0x3FB, 0x03},  // LCR with DLAB cleared
        {0x3FC, 0x0B},  // OUT2
        {0x3F9, 0x03},  // receive and THR-empty interrupts
        {0x21, pic_start_mask & ~0x10},
        {0x20, 0x20},   // the first THR-empty interrupt's end of interrupt
    };
    auto writes = writes_of(trace);
    ASSERT_EQ(writes.size(), std::size(expected));
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].port, expected[i].port) << i;
        EXPECT_EQ(writes[i].value, expected[i].value) << i;
    }
    std::vector<uint16_t> saved;  // the reads between raising DTR and the FCR
    for (size_t i = 2; i < trace.size() && !(trace[i].write && trace[i].port == 0x3FA); ++i)
        if (!trace[i].write) saved.push_back(trace[i].port);
    EXPECT_EQ(saved, (std::vector<uint16_t>{0x3FB, 0x3FC, 0x3F9, 0x21}));
    EXPECT_EQ(read_vector(12), routine_address(serial_isr));
}

TEST_F(SerialPort, BaseAndIrqFromTheTableAndTheEnvironment) {
    struct setup { int16_t port; const char* combase; const char* comirq; uint16_t base; int irq; };
    setup cases[] = {
        {1, nullptr, nullptr, 0x3F8, 4}, {2, nullptr, nullptr, 0x2F8, 3}, {3, nullptr, nullptr, 0x3E8, 4},
        {4, nullptr, nullptr, 0x2E8, 3}, {7, nullptr, nullptr, 0x2E8, 5}, {8, nullptr, nullptr, 0x3E8, 5},
        {1, "760", nullptr, 0x2F8, 4},   {1, nullptr, "3", 0x3F8, 3},    {1, "abc", "x5y", 0x3F8, 5},
        {5, "1000", "4", 0x3E8, 4},      {6, "760", "3", 0x2F8, 3},
        {5, nullptr, nullptr, 0, -1},    {6, "760", nullptr, 0, -1},     {5, nullptr, "4", 0, -1},
        {5, "1000", "0", 0, -1},         {1, nullptr, "9", 0, -1},       {2, nullptr, "65540", 0x2F8, 4},  // low 16 bits
    };
    for (auto& c : cases) {
        start_line(false);
        set_env("COMBASE", c.combase);
        set_env("COMIRQ", c.comirq);
        std::string name = "port " + std::to_string(c.port) + " COMBASE=" + (c.combase ? c.combase : "-") +
                           " COMIRQ=" + (c.comirq ? c.comirq : "-");
        start_port_trace();
        open_port(c.port);
        auto writes = writes_of(take_port_trace());
        if (c.irq < 0) {
            EXPECT_EQ(port_number, 0) << name;
            EXPECT_TRUE(writes.empty()) << name << ": no port touched";
            continue;
        }
        EXPECT_EQ(port_number, c.port) << name;
        ASSERT_FALSE(writes.empty()) << name;
        EXPECT_EQ(writes[0].port, c.base + 4) << name << ": MCR first";
        EXPECT_EQ(read_vector(uint8_t(8 + c.irq)), routine_address(serial_isr)) << name;
        EXPECT_EQ(port_in(0x21) & (1 << c.irq), 0) << name;
        close_port();
        EXPECT_EQ(read_vector(uint8_t(8 + c.irq)), default_vector) << name;
    }
}

TEST_F(SerialPort, HexadecimalComBaseIsMisreadAndTheRunStaysLocal) {
    set_env("COMBASE", "3F8");
    start_port_trace();
    open_port(1);
    auto writes = writes_of(take_port_trace());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].port, 38 + 4) << "read as 38";
    EXPECT_EQ(port_number, 0) << "nothing answers at 38: no carrier";
    EXPECT_EQ(read_vector(12), default_vector);
}

TEST_F(SerialPort, NoCarrierAtOpenRestoresEverythingButDtrAndRts) {
    port_out(0x3FC, 0x04);  // OUT1 only
    port_out(0x3FB, 0x1A);
    override_line_status(false, true);
    open_port(1);
    EXPECT_EQ(port_number, 0);
    EXPECT_TRUE(local_only());
    EXPECT_EQ(read_vector(12), default_vector);
    EXPECT_EQ(port_in(0x3FB), 0x1A);
    EXPECT_EQ(port_in(0x3FC), 0x07) << "DTR and RTS stay raised";
    EXPECT_EQ(port_in(0x3F9), 0x00);
    EXPECT_EQ(port_in(0x3FA) & 0xC0, 0x00) << "FIFO off";
    EXPECT_EQ(port_in(0x21), pic_start_mask);
    EXPECT_EQ(caller_receive(line, 1, 20), "") << "nothing shown";
}

TEST_F(SerialPort, CloseRestoresOnlyWhatItChangedAndOnlyOnce) {
    port_out(0x3FC, 0x04);
    open_port(1);
    ASSERT_EQ(port_number, 1);
    port_out(0x21, uint8_t(port_in(0x21) | 0x01));  // another IRQ's bit changes meanwhile
    close_port();
    EXPECT_EQ(port_in(0x3FC), 0x07) << "DTR and RTS raised, OUT1 as found, OUT2 off";
    EXPECT_EQ(port_in(0x21), pic_start_mask | 0x01);
    EXPECT_EQ(read_vector(12), default_vector);
    EXPECT_EQ(port_number, 1) << "close leaves the number";
    start_port_trace();
    close_port();
    EXPECT_TRUE(take_port_trace().empty());
}

// Neither a base address of FFFFh nor a vector of 0:0 found at open may
// keep the close from putting the vector and the 8259 back.
TEST_F(SerialPort, CloseRestoresWhateverBaseAndVectorTheOpenFound) {
    struct restore_case {
        const char* name;
        const char* combase;
        bool null_vector;
        int16_t port_while_open;
    };
    const restore_case cases[] = {
        {"COMBASE=65535, no carrier there", "65535", false, 0},
        {"a vector of 0:0 found", nullptr, true, 1},
    };
    for (const restore_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_line(false);
        set_env("COMBASE", c.combase);
        far_pointer found = default_vector;
        if (c.null_vector) {
            found = {};
            write_vector(12, found);
        }
        open_port(1);
        EXPECT_EQ(port_number, c.port_while_open);
        close_port();
        EXPECT_EQ(read_vector(12), found);
        EXPECT_EQ(port_in(0x21), pic_start_mask);
        start_port_trace();
        close_port();
        EXPECT_TRUE(take_port_trace().empty()) << "the second close does nothing";
    }
}

// A board that left its UART with OUT2 and the THR-empty interrupt on, and
// COMBASE=65535, whose registers wrap round to ports 0 to 5 where no UART
// answers: the interrupt comes, and the routine, reading an IIR of 0 there
// ("modem status pending") for ever, must still return. The open finds no
// carrier and the run stays local.
TEST_F(SerialPort, AnInterruptThatNeverClearsStillEndsTheRoutine) {
    port_out(0x3FC, 0x08);  // OUT2
    port_out(0x3F9, 0x02);  // THR-empty interrupt on: pending at once
    set_env("COMBASE", "65535");
    open_port(1);
    EXPECT_EQ(port_number, 0);
    EXPECT_EQ(read_vector(12), default_vector);
    EXPECT_EQ(port_in(0x21), pic_start_mask);
}

// A board that left the divisor latch selected: the interrupt enable
// register behind it is saved and restored, and so are the latch and LCR.
TEST_F(SerialPort, ALatchSelectedAtOpenIsPutBackWithTheIerBehindIt) {
    for (bool carrier : {true, false}) {
        SCOPED_TRACE(carrier ? "opened, then closed" : "no carrier at open");
        start_line(false);
        port_out(0x3F9, 0x05);  // IER as the board left it
        port_out(0x3FB, 0x83);  // then the latch selected
        port_out(0x3F8, 0x30);  // divisor 0130h
        port_out(0x3F9, 0x01);
        override_line_status(carrier, true);
        open_port(1);
        EXPECT_EQ(port_number, carrier ? 1 : 0);
        if (carrier) {
            EXPECT_EQ(port_in(0x3FB), 0x03) << "the latch deselected while open";
            EXPECT_EQ(port_in(0x3F9), 0x03);
            close_port();
        }
        EXPECT_EQ(port_in(0x3FB), 0x83);
        EXPECT_EQ(port_in(0x3F8), 0x30) << "divisor low";
        EXPECT_EQ(port_in(0x3F9), 0x01) << "divisor high";
        port_out(0x3FB, 0x03);
        EXPECT_EQ(port_in(0x3F9), 0x05) << "IER as found";
        EXPECT_EQ(read_vector(12), default_vector);
    }
}

TEST_F(SerialPort, CloseWithNoPortEverOpenedDoesNothing) {
    start_port_trace();
    close_port();
    EXPECT_TRUE(take_port_trace().empty());
}

TEST_F(SerialPort, ASecondOpenClosesTheFirstPort) {
    open_port(1);
    open_port(2);
    EXPECT_EQ(port_number, 2);
    EXPECT_EQ(read_vector(12), default_vector);
    EXPECT_EQ(read_vector(11), routine_address(serial_isr));
    EXPECT_EQ(port_in(0x21), (pic_start_mask & ~0x08));
    open_port(9);
    EXPECT_EQ(port_number, 2) << "out of range: ignored";
}

std::jmp_buf end_jump;
void jump_back(int) { std::longjmp(end_jump, 1); }

TEST_F(SerialPort, EveryWayOutRestoresThePort) {
    open_port(1);
    set_end_trap(jump_back);
    if (setjmp(end_jump) == 0) end_program(99);
    EXPECT_EQ(read_vector(12), default_vector);
    EXPECT_EQ(port_in(0x21), pic_start_mask);
    EXPECT_EQ(port_in(0x3FC) & mcr_out2, 0);
}

class OpenPort : public SerialPort {
protected:
    void SetUp() override {
        SerialPort::SetUp();
        open_port(1);
        ASSERT_EQ(port_number, 1);
    }
};

TEST_F(OpenPort, SendsWhatIsWritten) {
    serial_write("Hello, caller\r\n");
    EXPECT_EQ(caller_receive(line, 15), "Hello, caller\r\n");
}

TEST_F(OpenPort, XoffHoldsOutputUntilTheNextByteWhichIsDropped) {
    struct { const char* name; uint8_t next; } cases[] = {
        {"XON", xon}, {"a letter", 'A'}, {"a second XOFF", xoff}, {"Ctrl-K", ctrl_k},
    };
    for (auto& c : cases) {
        set_line_counter_for_fixture(5);
        caller_send(line, std::string(1, char(xoff)));
        EXPECT_EQ(stored(), "") << c.name;
        serial_write("held");
        EXPECT_EQ(caller_receive(line, 4, 30), "") << c.name;
        caller_send(line, std::string(1, char(c.next)));
        EXPECT_EQ(caller_receive(line, 4), "held") << c.name << " ends the hold";
        EXPECT_EQ(stored(), "") << c.name << " is not stored";
        EXPECT_EQ(line_counter, 5) << c.name << ": no flush";
        serial_write("free");
        EXPECT_EQ(caller_receive(line, 4), "free") << c.name << ": the hold is not renewed";
    }
}

TEST_F(OpenPort, CtrlKFlushesBothRingsTheTypeAheadAndTheCounter) {
    type_ahead = "abc";
    set_line_counter_for_fixture(5);
    caller_send(line, "xy");
    pump_line();
    override_line_status(true, false);  // output waits behind Clear To Send
    serial_write("pending");
    EXPECT_EQ(transmit_queued(), 7);
    caller_send(line, std::string(1, char(ctrl_k)));
    pump_line();
    EXPECT_EQ(transmit_queued(), 0);
    EXPECT_EQ(line_counter, counter_flushed);
    EXPECT_TRUE(type_ahead.empty());
    EXPECT_EQ(stored(), "") << "the bytes before Ctrl-K went with the flush";
    override_line_status(true, true);
    serial_write("after");
    EXPECT_EQ(caller_receive(line, 5), "after");
}

TEST_F(OpenPort, TheAbortMarkerIsNeverStored) {
    caller_send(line, "a\xE3" "b");
    EXPECT_EQ(stored(), "ab");
}

TEST_F(OpenPort, TheReceiveRingHolds300AndDropsThe301st) {
    std::string flood;
    for (int i = 0; i < 301; ++i) flood += char('0' + i % 10);
    caller_send(line, flood);
    for (int i = 0; i < 40; ++i) pump_line();
    std::string got;
    while (serial_char_waiting()) got += char(serial_read());
    EXPECT_EQ(got, flood.substr(0, 300));
}

TEST_F(OpenPort, BytesWithLineErrorsAreDropped) {
    for (bool line_status_interrupt : {false, true}) {
        if (line_status_interrupt) port_out(0x3F9, 0x07);  // IIR 06h comes, and must be cleared
        mark_next_received(lsr_framing);
        caller_send(line, "x");
        pump_line();
        caller_send(line, "y");
        EXPECT_EQ(stored(), "y") << line_status_interrupt;
    }
}

TEST_F(OpenPort, AModemStatusInterruptIsClearedByReadingMsr) {
    port_out(0x3F9, 0x0B);
    override_line_status(true, false);
    pump_line();
    EXPECT_EQ(port_in(0x3FE) & 0x0F, 0) << "the routine took the delta";
    EXPECT_EQ(port_in(0x20), 0) << "nothing left requesting";
}

TEST_F(OpenPort, ClearToSendOffHoldsOutputUntilTheNextKick) {
    override_line_status(true, false);
    serial_write("abc");
    EXPECT_EQ(caller_receive(line, 3, 30), "");
    override_line_status(true, true);
    pump_line();
    EXPECT_EQ(caller_receive(line, 3, 30), "") << "no interrupt restarts it";
    serial_char_waiting();
    EXPECT_EQ(caller_receive(line, 3), "abc");
}

TEST_F(OpenPort, SerialReadGivesTheAbortMarkerWhenTheCarrierGoes) {
    caller_send(line, std::string(1, char(xoff)));
    stored();
    override_line_status(false, true);
    EXPECT_EQ(serial_read(), abort_marker);
    EXPECT_FALSE(carrier_present());
    override_line_status(true, true);
    serial_write("z");
    EXPECT_EQ(caller_receive(line, 1), "z") << "the hold ended with the carrier";
}

TEST_F(OpenPort, WaitsGiveUpTheOutputOnceTheCallerHasGone) {
    caller_send(line, std::string(1, char(xoff)));
    stored();
    serial_write(std::string(200, 'q'));
    close(line.caller);
    line.caller = -1;
    wait_transmit_empty();
    EXPECT_EQ(transmit_queued(), 0);
    EXPECT_FALSE(carrier_present());
}

// The output is held by XOFF when the visit ends: once a wait has given the
// output up (at once for a caller who has gone, after the grace for a
// termination signal), every later wait, one per line end of the archives
// still to come, returns without giving time away. The clock is scripted, so
// that the grace passes at once.
TEST_F(OpenPort, OnceTheOutputIsGivenUpNoWaitGivesTimeAway) {
    struct {
        const char* what;
        bool by_signal;
        int64_t grace_ms;  // scripted time the first wait may take
    } cases[] = {{"the caller hangs up", false, 0}, {"a termination signal", true, 1100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        caller_send(line, std::string(1, char(xoff)));
        stored();
        serial_write(std::string(200, 'q'));
        start_scripted_clock(local_time_today_ms(12, 0, 0));
        int64_t started = scripted_wall_ms();
        if (c.by_signal) {
            start_host_signals();
            raise(SIGTERM);
        } else {
            close(line.caller);
            line.caller = -1;
        }
        wait_transmit_low();
        EXPECT_LE(scripted_wall_ms() - started, c.grace_ms + 100) << "ms the first wait took";
        EXPECT_GE(scripted_wall_ms() - started, c.grace_ms - 100) << "ms the first wait took";
        int calls = give_up_calls_seen();
        for (int archive = 0; archive < 100; ++archive) {
            serial_write(std::string(200, 'x'));
            wait_transmit_low();
        }
        wait_transmit_empty();
        EXPECT_EQ(give_up_calls_seen(), calls) << "no later wait gave time away";
        EXPECT_EQ(transmit_queued(), 0);
        stop_scripted_clock();
        reset_host_signals();
        reset_serial_port();
        reset_host_line();
        close_line(line);
        line = make_socket_line();
        start_line(false);
        open_port(1);
    }
}

TEST_F(OpenPort, WaitsEndTheVisitWhenTheTimeRunsOutWhileHeld) {
    for (bool by_xoff : {true, false}) {
        start_time_limit();
        time_limit = 0;
        clear_aborted_for_fixture();
        if (by_xoff) caller_send(line, std::string(1, char(xoff)));
        else override_line_status(true, false);
        stored();
        serial_write(std::string(200, 'q'));
        wait_transmit_low();
        EXPECT_TRUE(aborted) << by_xoff;
        EXPECT_LT(transmit_queued(), 100) << by_xoff << ": the queued output was given up";
        if (by_xoff) caller_send(line, "!");
        else override_line_status(true, true);
        serial_char_waiting();
        EXPECT_EQ(caller_receive(line, 24), "\r\nTime limit exceeded!\r\n") << by_xoff;
        reset_serial_port();  // output given up stays given up: the next case opens afresh
        open_port(1);
    }
}

TEST_F(OpenPort, AHeldWaitWithTimeLeftLastsUntilTheCallerResumes) {
    start_time_limit();
    time_limit = 10;
    caller_send(line, std::string(1, char(xoff)));
    stored();
    serial_write(std::string(150, 'w'));
    int caller = line.caller;
    std::thread resume([caller] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        char any = ' ';
        (void)write(caller, &any, 1);
    });
    wait_transmit_empty();
    resume.join();
    EXPECT_FALSE(aborted);
    EXPECT_EQ(caller_receive(line, 150), std::string(150, 'w'));
}

int caller_fd = -1;              // the caller's end, for the scripted clock's step
int64_t caller_reads_until = 0;  // the scripted wall time until which the caller reads at every wait

void caller_reads_a_little() {
    if (scripted_wall_ms() >= caller_reads_until) return;
    char buffer[1024];
    (void)!recv(caller_fd, buffer, sizeof buffer, MSG_DONTWAIT);
}

// The time limit runs out while the caller's line is stalled: the queued
// output is given up once the line has taken nothing for line_stall_ms, and
// not while a caller who reads a little now and then still takes bytes,
// however long after the limit. The clock is scripted: every wait that finds
// nothing to do moves it on, so the minutes pass at once.
TEST_F(OpenPort, AStalledLineIsHeldOnceItHasTakenNothingForTheStretch) {
    struct {
        const char* what;
        int64_t reads_after_limit_ms;  // -1: never reads
    } cases[] = {{"the caller never reads", -1}, {"the caller reads 1 KB a wait until 30 s past the limit", 30000}};
    for (const auto& c : cases) {
        int64_t limit = local_time_today_ms(12, 1, 0);
        start_scripted_clock(limit - 5000, caller_reads_a_little);
        start_time_limit();
        time_limit = 1;
        clear_aborted_for_fixture();
        caller_fd = line.caller;
        caller_reads_until = c.reads_after_limit_ms < 0 ? 0 : limit + c.reads_after_limit_ms;
        int64_t last_read = c.reads_after_limit_ms < 0 ? limit - 5000 : caller_reads_until;
        for (int i = 0; i < 4000 && !aborted; ++i) serial_write(std::string(255, 'x'));
        int64_t given_up = scripted_wall_ms();
        stop_scripted_clock();
        EXPECT_TRUE(aborted) << c.what;
        EXPECT_LT(transmit_queued(), 300) << c.what << ": the queued output was given up";
        EXPECT_GE(given_up, std::max(limit, last_read)) << c.what;
        EXPECT_LE(given_up, last_read + line_stall_ms + 1000) << c.what;
        if (c.reads_after_limit_ms < 0) {
            EXPECT_GE(given_up, last_read + line_stall_ms) << c.what;
        }
        reset_serial_port();
        open_port(1);
    }
}

TEST_F(OpenPort, TheTransmitRingIsNeverOverwritten) {
    std::string filler(4096, '.');
    size_t filled = 0;
    for (ssize_t n; (n = send(line.door, filler.data(), filler.size(), MSG_DONTWAIT)) > 0;) filled += size_t(n);
    int caller = line.caller;
    std::string got;
    std::thread reader([caller, &got] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buffer[4096];
        for (ssize_t n; (n = read(caller, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    });
    std::string a(255, 'a'), b(255, 'b'), c(255, 'c');
    serial_write(a);
    serial_write(b);
    serial_write(c);
    wait_transmit_empty();
    restore_host_line();  // the end of the program hands over what the line still holds
    shutdown(line.door, SHUT_RDWR);
    reader.join();
    ASSERT_GE(got.size(), filled);
    EXPECT_EQ(got.substr(filled), a + b + c);
}

int waits_in_read = 0;  // waits made inside serial_read, for the scripted clock's step
test_line* read_line_of_test = nullptr;

void caller_types_late() {
    if (++waits_in_read == 100) caller_send(*read_line_of_test, "y");
}

// The line editor calls serial_read once serial_char_waiting has found a
// byte; a Ctrl-K that comes in between (taken by the kick inside
// serial_read, while output is queued) flushes that byte away. serial_read
// must then give nothing at once, so that the editor's next pass looks at
// the time limit and the local keys again, and not wait for whatever the
// caller sends next.
TEST_F(OpenPort, SerialReadDoesNotWaitWhenCtrlKTookTheByteItWasCalledFor) {
    override_line_status(true, false);  // output stays queued behind Clear To Send
    serial_write("pending");
    caller_send(line, "x");
    pump_line();
    ASSERT_TRUE(serial_char_waiting());
    caller_send(line, std::string(1, char(ctrl_k)));
    service_host_line();
    waits_in_read = 0;
    read_line_of_test = &line;
    start_scripted_clock(local_time_today_ms(12, 0, 0), caller_types_late);
    uint8_t got = serial_read();
    stop_scripted_clock();
    EXPECT_EQ(got, 0) << "nothing";
    EXPECT_EQ(waits_in_read, 0) << "no wait for the caller";
    EXPECT_EQ(line_counter, counter_flushed) << "the Ctrl-K was taken";
}

TEST_F(OpenPort, SerialReadWithoutAPortGivesTheAbortMarker) {
    close_port();
    port_number = 0;
    EXPECT_EQ(serial_read(), abort_marker);
}

class TelnetPort : public SerialPort {
protected:
    void SetUp() override {
        SerialPort::SetUp();
        start_line(true);
        open_port(1);
        ASSERT_EQ(port_number, 1);
        caller_receive(line, 6);  // the opening offers
    }
};

TEST_F(TelnetPort, NegotiationNeverReachesTheRingAndEnterIsOneByte) {
    caller_send(line, std::string("\xFF\xFD\x18" "a\xFF\xFA\x18\x01\xFF\xF0" "b\r\0c\r\n", 16));
    EXPECT_EQ(stored(), "ab\rc\r");
    EXPECT_EQ(caller_receive(line, 4, 30), "\xFF\xFC\x18") << "the refusal";
}

TEST_F(TelnetPort, IacSentIsDoubled) {
    serial_write("\xFF" "A");
    EXPECT_EQ(caller_receive(line, 3), "\xFF\xFF" "A");
}

}  // namespace
