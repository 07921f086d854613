// The 8259 and the UART as the program sees them through the ports, with a
// socket pair as the line.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/host_calls.h"
#include "platform/host/host_line.h"
#include "platform/host/line_exchange.h"
#include "platform/host/line_queue_bound.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/io_ports.h"
#include "platform/machine/pic_8259.h"
#include "platform/machine/uart_8250.h"
#include "tests/support/scripted_clock.h"
#include "tests/support/serial_line.h"

namespace {

constexpr uint16_t base = 0x3F8;
constexpr uint8_t irq = 4;
// Reads and writes go through port_in and port_out, so a test meets the same side effects as the
// program: reading a status register can clear what it reports, and the order of reg calls
// matters.
uint8_t reg(uint8_t r) { return port_in(uint16_t(base + r)); }
void set(uint8_t r, uint8_t v) { port_out(uint16_t(base + r), v); }

// The routine is a plain function without access to the fixture, so it shares its results with the
// tests through these globals. SetUp resets them, because they would otherwise carry over from one
// test to the next.
int routine_runs = 0;
bool flag_seen_in_routine = true;
bool end_interrupt = true;  // the test routine sends the end of interrupt
std::string routine_got;

// Notes the interrupt flag on entry, then reads data until LSR shows no more, so one run can
// collect several bytes. The end of interrupt comes last; with end_interrupt false the request
// stays in service and holds back the next one.
void counting_routine() {
    ++routine_runs;
    flag_seen_in_routine = interrupts_enabled();
    while (reg(uart_lsr) & lsr_data_ready) routine_got += char(reg(uart_data));
    if (end_interrupt) port_out(pic_command_port, 0x20);
}

class UartModel : public ::testing::Test {
protected:
    void SetUp() override {
        line = make_socket_line();
        start_serial_model(fd_setting(line));
        routine_runs = 0;
        flag_seen_in_routine = true;
        end_interrupt = true;
        routine_got.clear();
    }
    // The model is reset while the descriptors are still open, and only then is the line closed.
    void TearDown() override {
        reset_host_line();
        close_line(line);
    }
    // Writes the vector before clearing the mask bit, so that an interrupt let through by the
    // unmasking finds the routine in place. For irq 4 the mask is ANDed with 0xEF. IER and OUT2
    // are left to the test, and nothing is delivered until both are set.
    void install_routine() {
        write_vector(uint8_t(pic_first_vector + irq), routine_address(counting_routine));
        port_out(pic_data_port, uint8_t(port_in(pic_data_port) & ~(1 << irq)));
    }
    test_line line;
};

TEST(UartUnwired, EveryPortButThe8259ReadsZero) {
    start_serial_model("");
    for (uint16_t port : {uint16_t(0x3F8), uint16_t(0x3FE), uint16_t(0x2FE), uint16_t(0x100), uint16_t(0x26)}) EXPECT_EQ(port_in(port), 0) << port;
    EXPECT_EQ(port_in(pic_data_port), pic_start_mask);
}

TEST(Pic8259, MaskEndOfInterruptAndInServiceRead) {
    start_serial_model("");
    port_out(pic_data_port, 0x5A);
    EXPECT_EQ(port_in(pic_data_port), 0x5A);
    // Each acknowledge sets one in-service bit: levels 3 and 5 give 0x08 + 0x20 = 0x28, the value
    // read back below.
    pic_acknowledge(3);
    pic_acknowledge(5);
    port_out(pic_command_port, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(port_in(pic_command_port), 0x28);
    port_out(pic_command_port, 0x20);  // non-specific: the highest (3) ends
    // Here 0x20 is the in-service bit of level 5, left after level 3 has ended; it only happens to
    // equal the command written just above.
    EXPECT_EQ(port_in(pic_command_port), 0x20);
    // A specific end of interrupt carries its level in the low three bits: 0x60 + 5 = 0x65.
    port_out(pic_command_port, 0x65);  // specific: 5
    EXPECT_EQ(port_in(pic_command_port), 0x00);
}

// A lower number has the higher priority. Requests 0x18 are levels 3 and 4: 3 wins, or 4 when mask
// 0x08 hides 3. A level in service blocks itself and those below it, so request 4 waits while 3 or
// 4 is in service, but request 3 still passes a 4 in service. The answer is -1 when nothing may be
// delivered.
TEST(Pic8259, ChoosesTheHighestUnmaskedRequestAboveInService) {
    start_serial_model("");
    struct { uint8_t mask, requests, in_service; int next; } cases[] = {
        {0x00, 0x18, 0x00, 3}, {0x08, 0x18, 0x00, 4}, {0x00, 0x10, 0x10, -1},
        {0x00, 0x10, 0x08, -1}, {0x00, 0x08, 0x10, 3}, {0xFF, 0xFF, 0x00, -1},
    };
    for (auto& c : cases) {
        // Clears the in-service bits that the previous case acknowledged; they would block
        // requests in this one.
        reset_pic();
        port_out(pic_data_port, c.mask);
        for (int i = 0; i < 8; ++i)
            if (c.in_service & (1 << i)) pic_acknowledge(i);
        pic_set_requests(c.requests);
        EXPECT_EQ(pic_next_request(), c.next) << int(c.mask) << " " << int(c.requests) << " " << int(c.in_service);
    }
}

TEST_F(UartModel, AnswersAtEveryExpansionBaseByItsLowAddressBits) {
    set(uart_scratch, 0x5C);
    for (uint16_t b : {uint16_t(0x3F8), uint16_t(0x2F8), uint16_t(0x3E8), uint16_t(0x2E8), uint16_t(0x100)}) EXPECT_EQ(port_in(uint16_t(b + uart_scratch)), 0x5C) << b;
    EXPECT_EQ(port_in(0x26 + uart_scratch), 0) << "the system board is no UART";
}

// LCR 0x83 is DLAB (0x80) plus the 8-bit format 0x03. While it is set, the writes of 0x01 and 0x00
// land in the divisor latch, so the IER value 0x03 written earlier is back once LCR returns to
// 0x03.
TEST_F(UartModel, DivisorLatchReplacesDataAndIerWhileDlabIsSet) {
    set(uart_ier, 0x03);
    set(uart_lcr, 0x83);
    set(uart_data, 0x01);
    set(uart_ier, 0x00);
    EXPECT_EQ(reg(uart_data), 0x01);
    EXPECT_EQ(reg(uart_ier), 0x00);
    set(uart_lcr, 0x03);
    EXPECT_EQ(reg(uart_ier), 0x03);
    EXPECT_EQ(caller_receive(line, 1, 20), "") << "a divisor write sends nothing";
}

TEST_F(UartModel, ReceivesWhatTheCallerSendsInOrder) {
    caller_send(line, "abc");
    pump_line();
    std::string got;
    while (reg(uart_lsr) & lsr_data_ready) got += char(reg(uart_data));
    EXPECT_EQ(got, "abc");
}

TEST_F(UartModel, InterruptIdentificationInPriorityOrder) {
    override_line_status(true, true);
    pump_line();
    // This read discards the modem status deltas gathered so far, so that the only delta reported
    // later is the loss of DCD made below.
    reg(uart_msr);
    set(uart_ier, 0x0F);               // THR empty at once
    override_line_status(false, true); // a modem status delta
    caller_send(line, "x");
    // The mark has to be set before pump_line, which is what brings the byte into the receiver.
    mark_next_received(lsr_framing);
    pump_line();
    EXPECT_EQ(reg(uart_iir_fcr), 0x06) << "line status first";
    EXPECT_EQ(reg(uart_lsr) & lsr_errors, lsr_framing);
    EXPECT_EQ(reg(uart_iir_fcr), 0x04) << "the read of LSR cleared it; data next";
    EXPECT_EQ(reg(uart_data), 'x');
    EXPECT_EQ(reg(uart_iir_fcr), 0x02) << "THR empty, cleared by this read";
    EXPECT_EQ(reg(uart_iir_fcr), 0x00) << "modem status";
    EXPECT_EQ(reg(uart_msr) & 0x0F, 0x08) << "delta DCD";
    // Bit 0 set means that no interrupt is pending: each of the four causes has been cleared by
    // its own read.
    EXPECT_EQ(reg(uart_iir_fcr), 0x01);
}

// IIR as each step leaves it: the THR-empty condition comes with the enable
// and with each byte the line takes, goes with the read that reports it, and
// shows only while its interrupt is enabled.
TEST_F(UartModel, ThrEmptyFollowsWritesReadsAndTheEnable) {
    pump_line();
    struct {
        const char* step;
        void (*act)();
        uint8_t iir;
    } steps[] = {
        {"enabled while THR is empty", [] { set(uart_ier, 0x02); }, 0x02},
        {"taken by the read before", [] {}, 0x01},
        {"a byte the line takes", [] { set(uart_data, 'a'); pump_line(); }, 0x02},
        {"its interrupt disabled", [] { set(uart_data, 'b'); pump_line(); set(uart_ier, 0x00); }, 0x01},
        {"enabled again, THR empty", [] { set(uart_ier, 0x02); }, 0x02},
        {"with the FIFO on", [] { set(uart_iir_fcr, 0x01); set(uart_data, 'c'); pump_line(); }, 0xC2},
    };
    for (auto& s : steps) {
        s.act();
        // The IIR read is part of the sequence, not just a check: reading 0x02 clears the
        // THR-empty condition, which is why the second step, doing nothing, expects 0x01. The last
        // step expects 0xC0 for the enabled FIFO plus 0x02.
        EXPECT_EQ(reg(uart_iir_fcr), s.iir) << s.step;
    }
    EXPECT_EQ(caller_receive(line, 3), "abc");
}

TEST_F(UartModel, FifoBitsAndReceiveTimeoutOnlyWithTheFifoOn) {
    set(uart_ier, 0x01);
    caller_send(line, "abc");
    pump_line();
    EXPECT_EQ(reg(uart_iir_fcr), 0x04) << "FIFO off: one byte deep";
    set(uart_iir_fcr, 0xC1);           // FIFO on, trigger 14 (the switch empties the FIFO)
    pump_line();
    // 0xCC is the FIFO bits 0xC0 plus the time-out cause 0x0C; at the trigger the cause becomes
    // 0x04, giving 0xC4.
    EXPECT_EQ(reg(uart_iir_fcr), 0xCC) << "below the trigger: character time-out";
    caller_send(line, std::string(14, 'y'));
    pump_line();
    EXPECT_EQ(reg(uart_iir_fcr), 0xC4) << "at the trigger";
    set(uart_iir_fcr, 0x00);
    EXPECT_EQ(reg(uart_iir_fcr) & 0xC0, 0x00);
}

TEST_F(UartModel, WithoutFifoTheFcrWriteIsIgnored) {
    set_uart_fifo_present(false);
    set(uart_iir_fcr, 0xC1);
    EXPECT_EQ(reg(uart_iir_fcr), 0x01);
}

TEST_F(UartModel, ErrorBitsShowOnceForTheirByte) {
    set(uart_iir_fcr, 0x01);
    caller_send(line, "a");
    pump_line();
    // Byte a is already in the FIFO, so the mark falls on b. Its error bits appear in LSR only
    // when b becomes the next byte to read, and the first LSR read clears them without removing b.
    mark_next_received(lsr_parity | lsr_break);
    caller_send(line, "b");
    pump_line();
    EXPECT_EQ(reg(uart_lsr) & lsr_errors, 0);
    EXPECT_EQ(reg(uart_data), 'a');
    EXPECT_EQ(reg(uart_lsr) & lsr_errors, lsr_parity | lsr_break);
    EXPECT_EQ(reg(uart_lsr) & lsr_errors, 0);
    EXPECT_EQ(reg(uart_data), 'b');
}

TEST_F(UartModel, SendsThrBytesAndReportsThrEmpty) {
    for (char c : std::string("hello")) {
        // Nothing here calls pump_line, so this loop depends on the line moving on while the test
        // merely polls LSR.
        while (!(reg(uart_lsr) & lsr_thr_empty)) {}
        set(uart_data, uint8_t(c));
    }
    EXPECT_EQ(caller_receive(line, 5), "hello");
}

TEST_F(UartModel, TakesNoMoreThanTheLineBoundAheadOfACallerWhoReadsNothing) {
    int taken = 0;
    // Two limits end the loop: the number of tries, since THR stays full once the line takes no
    // more, and four times the bound, so that a model without a bound fails the check below
    // instead of filling memory.
    for (int tries = 0; tries < 200000 && taken < 4 * line_socket_bound; ++tries) {
        if (!(reg(uart_lsr) & lsr_thr_empty)) continue;
        set(uart_data, 'z');
        ++taken;
    }
    EXPECT_GT(taken, line_socket_bound / 2) << "a refill's worth went";
    EXPECT_LE(taken, line_socket_bound + line_ahead_limit + 1) << "the bound, the FIFO and THR";
    // What the kernel holds for the caller, as the caller reads it (the
    // socket's own count of its queue adds the overhead of its buffers,
    // which grows with the number of writes the line happened to make).
    std::string held;
    char buffer[4096];
    // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop instead of
    // blocking.
    for (ssize_t n; (n = recv(line.caller, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) held.append(buffer, size_t(n));
    EXPECT_LE(held.size(), size_t(line_socket_bound)) << "what the kernel holds for the caller";
}

// The kernel's queue for the caller as the test reports it to the door.
int reported_queue = 0;
int reporting_fd = -1;
// Answers only the queue query on the door's descriptor; other requests and descriptors get the
// real call.
int reported_ioctl(int fd, unsigned long request, int* value) {
    if (fd != reporting_fd || request != SIOCOUTQ) return real_host_calls().ioctl_value(fd, request, value);
    *value = reported_queue;
    return 0;
}

// A byte written to THR while the line was full stays in the FIFO. The wait
// that follows first hands the host what the line holds; once that leaves
// room, the byte's move is an event: the wait does not sleep on it.
TEST_F(UartModel, AByteHeldForWantOfRoomMovesOnceTheWaitFindsRoom) {
    // SetUp has already started the model, so it is reset here and started again below, after the
    // clock and the call table have been replaced.
    reset_host_line();
    start_scripted_clock(local_time_today_ms(12, 0, 0));
    host_calls calls = host_io;
    calls.ioctl_value = reported_ioctl;
    replace_host_calls(calls);
    reporting_fd = line.door;
    reported_queue = line_socket_bound;  // full
    start_serial_model(fd_setting(line));
    set(uart_mcr, uint8_t(reg(uart_mcr) | mcr_out2));
    service_host_line();
    set(uart_data, 'x');
    pump_line();
    EXPECT_FALSE(reg(uart_lsr) & lsr_thr_empty) << "the line had no room for it";
    reported_queue = 0;  // the caller has taken everything
    // Scripted time stands in for real time, so a difference of exactly 0 shows that the wait did
    // not sleep at all.
    int64_t before = scripted_wall_ms();
    registers r;
    r.ax = 0x1000;  // give up the time slice
    software_interrupt(0x15, r);
    EXPECT_EQ(scripted_wall_ms() - before, 0) << "the wait slept with the byte held";
    EXPECT_EQ(caller_receive(line, 1), "x");
    // TearDown calls reset_host_line again, so that function has to tolerate a second call.
    reset_host_line();
    stop_scripted_clock();
}

TEST_F(UartModel, ModemStatusFollowsTheLine) {
    struct { bool dcd, cts; uint8_t msr; } cases[] = {
        {true, true, 0x90}, {false, true, 0x10}, {true, false, 0x80}, {false, false, 0x00},
    };
    for (auto& c : cases) {
        override_line_status(c.dcd, c.cts);
        pump_line();
        // The mask keeps the line states, DCD as 0x80 and CTS as 0x10, and drops the delta bits,
        // which depend on the case before.
        EXPECT_EQ(reg(uart_msr) & 0xF0, c.msr);
    }
}

TEST_F(UartModel, CarrierIsPresentUntilThePeerCloses) {
    pump_line();
    EXPECT_EQ(reg(uart_msr) & (msr_dcd | msr_cts), msr_dcd | msr_cts);
    close(line.caller);
    // Keeps TearDown from handing close_line a descriptor number that is already closed and may
    // since belong to something else.
    line.caller = -1;
    pump_line();
    EXPECT_EQ(reg(uart_msr) & (msr_dcd | msr_cts), msr_cts);
}

TEST_F(UartModel, Out2GatesTheInterruptAndTheRoutineRunsWithTheFlagCleared) {
    install_routine();
    set(uart_ier, 0x01);
    caller_send(line, "k");
    pump_line();
    EXPECT_EQ(routine_runs, 0) << "OUT2 clear";
    set(uart_mcr, uint8_t(reg(uart_mcr) | mcr_out2));
    // No pump_line comes between: the byte was already waiting, and the MCR write that sets OUT2
    // delivers the interrupt before it returns.
    EXPECT_EQ(routine_runs, 1);
    EXPECT_FALSE(flag_seen_in_routine);
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(routine_got, "k");
}

// Lifts one obstacle at a time. Byte 1 waits behind the mask, then behind the cleared flag, and
// runs the routine when interrupts are enabled. Byte 2 waits because that run sent no end of
// interrupt, and is delivered by the command write that sends it.
TEST_F(UartModel, NoDeliveryWhileMaskedDisabledOrInService) {
    install_routine();
    set(uart_mcr, uint8_t(reg(uart_mcr) | mcr_out2));
    set(uart_ier, 0x01);
    port_out(pic_data_port, uint8_t(port_in(pic_data_port) | (1 << irq)));
    caller_send(line, "1");
    pump_line();
    EXPECT_EQ(routine_runs, 0) << "masked";
    disable_interrupts();
    port_out(pic_data_port, uint8_t(port_in(pic_data_port) & ~(1 << irq)));
    EXPECT_EQ(routine_runs, 0) << "flag clear";
    end_interrupt = false;
    enable_interrupts();
    EXPECT_EQ(routine_runs, 1);
    caller_send(line, "2");
    pump_line();
    EXPECT_EQ(routine_runs, 1) << "still in service without an end of interrupt";
    port_out(pic_command_port, 0x20);
    EXPECT_EQ(routine_runs, 2);
    EXPECT_EQ(routine_got, "12");
}

}  // namespace
