// The 8250/16450/16550 UART register model, with a host line as its far side:
// RBR/THR, IER, IIR (priorities, FIFO bits while the FIFO is on), FCR, LCR
// with DLAB, MCR (DTR, RTS, OUT2 gating the interrupt line), LSR and MSR.
#pragma once

#include <cstdint>

#include "platform/machine/interrupts.h"
#include "platform/machine/uart_registers.h"
#include "platform/shared/line_fast_path.h"

// A register read or write, the register by the low three bits of the
// address (the UART answers every base address); reads of RBR, IIR, LSR
// and MSR have the side effects of the chip (taking the byte, clearing
// THRE, errors, deltas). The registers the serial driver reads and writes
// for every byte it sends (IIR, LSR, MSR, THR) are answered inline, below.
inline uint8_t uart_read(uint16_t address);
inline void uart_write(uint16_t address, uint8_t value);

// Exchanges with the line: received bytes into the receive FIFO while it has
// room, sent bytes on to the line while it takes them, MSR from the line's
// DCD and CTS. Services the host first when that is due.
void uart_poll();
// The exchange with the line has work at the next interrupt point: bytes in
// the transmit FIFO, bytes from the caller and room for them, a change of
// DCD or CTS not yet in MSR, or the host line's own exchange due.
bool uart_wants_point();
// The interrupt output: an enabled condition is pending and OUT2 is set.
inline bool uart_interrupt_request();
// The program has the port open: OUT2 joins the UART to the 8259 (the open
// sets it; power-on and the close's restore leave it off).
inline bool uart_port_open();
// Something waits for the program on a port it has set up (OUT2): a byte
// from the caller in the receive FIFO or on the line behind it (with the
// receive interrupt on), a change of DCD or CTS it has not read in MSR, or
// bytes in the transmit FIFO that the line now takes.
bool uart_event_waiting();

// Tests: a UART without FIFO (8250/16450: FCR ignored, one byte deep).
void set_uart_fifo_present(bool present);

// Power-on registers (LCR 8N1, MCR with DTR and RTS as the line has them),
// FIFOs empty, a 16550.
void reset_uart();

// The chip's state. It is this module's own: it stands here only so that the
// registers read and written for every byte are answered inline; nothing
// else reads or changes it.
constexpr int uart_fifo_depth = 16;
struct uart_received_byte {
    uint8_t byte;
    uint8_t errors;  // LSR bits 1 to 4 that came with it
};
struct uart_chip {
    bool fifo_present = true;   // a 16550 rather than an 8250/16450
    bool fifo_enabled = false;  // FCR bit 0
    int receive_trigger = 1;    // FCR bits 6-7: 1, 4, 8 or 14 bytes
    uart_received_byte receive_fifo[uart_fifo_depth] = {};  // RBR and the bytes behind it, oldest first
    int receive_count = 0;                                  // bytes held
    uint8_t transmit_fifo[uart_fifo_depth] = {};            // THR and the bytes behind it, oldest first
    int transmit_count = 0;                                 // bytes held
    bool thre_pending = false;  // the THR-empty interrupt, set on emptying, cleared by IIR or THR
    uint8_t ier = 0;            // the interrupts enabled
    uint8_t lcr = 0x03;         // 8 data bits, no parity, 1 stop bit, as a board leaves it
    uint8_t mcr = 0;            // DTR, RTS, OUT1, OUT2, loop
    uint8_t msr = 0;            // status bits, and deltas since the last MSR read
    uint8_t divisor_low = 0x0C; // the divisor latch (9600 baud); the door never programs it
    uint8_t divisor_high = 0;
    uint8_t scratch = 0;        // the scratch register
    uint32_t seen_line_status = 0;  // the line's status generation that MSR last followed
    // What a read of each register gives while that is known without the
    // full read: below quick_takes_thre, the answer, and the read changes
    // nothing (no error to show, no delta to clear); quick_takes_thre plus
    // the answer, a read of IIR that takes the THR-empty condition with it;
    // quick_none, the full read. LSR, MSR and IIR are kept current wherever
    // what they rest on changes (update_answers); IIR's two answers, with
    // the THR-empty condition off [0] and on [1], switch where only that
    // condition comes or goes.
    // At power-on: IIR none pending (01h), LSR with THR and the shift
    // register empty (60h), MSR clear.
    uint16_t quick_reads[uart_registers] = {0xFFFF, 0xFFFF, 0x01, 0xFFFF, 0xFFFF, 0x60, 0x00, 0xFFFF};
    uint16_t iir_views[2] = {0x01, 0x01};
};
extern uart_chip uart;

// The register accesses beyond the inline paths: RBR (takes the byte), IIR,
// LSR and MSR where the read changes the chip, the rest of the registers.
[[gnu::cold]] uint8_t uart_read_register(uint16_t address);
[[gnu::cold]] void uart_write_register(uint8_t reg, uint8_t value);  // IER, FCR, LCR, MCR, scratch, the latch
// THR where the byte waits in the transmit FIFO: the line takes it at the
// next interrupt point, or at once where that comes to the same.
void uart_write_queued(uint8_t value);
// The FIFO emptied at once outside the interrupt routine: the request it
// raises is delivered at the next interrupt point.
void uart_emptied_outside_routine();

namespace uart_detail {

constexpr uint8_t ier_receive = 0x01;
constexpr uint8_t ier_transmit = 0x02;
constexpr uint8_t ier_line_status = 0x04;
constexpr uint8_t ier_modem_status = 0x08;
constexpr uint8_t iir_none = 0x01;
constexpr uint8_t iir_modem_status = 0x00;
constexpr uint8_t iir_thr_empty = 0x02;
constexpr uint8_t iir_received = 0x04;
constexpr uint8_t iir_line_status = 0x06;
constexpr uint8_t iir_timeout = 0x0C;
constexpr uint8_t iir_fifo_bits = 0xC0;
constexpr uint8_t iir_identification = 0x0F;
constexpr uint16_t quick_takes_thre = 0x100;
constexpr uint16_t quick_none = 0xFFFF;

// IIR's answer with the THR-empty condition off or on.
[[gnu::always_inline]] inline void show_view(bool thre) { uart.quick_reads[uart_iir_fcr] = uart.iir_views[thre]; }

// THR: the byte joins the transmit FIFO (a full FIFO drops it). The look at
// the next interrupt point would hand it to the line; where nothing in that
// look comes first or depends on it (see uart_write_queued), the line takes
// it now: a plain byte straight into the line's output (the line's fast
// path, line_fast_path.h), others through the line.
[[gnu::always_inline]] inline void write_thr(uint8_t value) {
    int count = line_output.count;
    if (uart.transmit_count == 0 && plain_stores_allowed(count) && caller_byte_unchanged(value) &&
        line_status_generation() == uart.seen_line_status && hardware_look_not_next()) [[likely]] {
        line_output.bytes[count] = value;
        line_output.count = count + 1;
        uart.thre_pending = true;
        show_view(true);
        if (!hardware_routine_running) uart_emptied_outside_routine();
        return;
    }
    uart_write_queued(value);
}

}  // namespace uart_detail

// Inlined wherever the driver reads a register: IIR, LSR and MSR, read for
// every byte sent, are most often a look-up; a read of IIR that reports THR
// empty takes the condition with it.
[[gnu::always_inline]] inline uint8_t uart_read(uint16_t address) {
    using namespace uart_detail;
    uint16_t quick = uart.quick_reads[address % uart_registers];
    if (quick < quick_takes_thre) [[likely]]
        return uint8_t(quick);
    if (quick == quick_none) [[unlikely]]
        return uart_read_register(address);
    uart.thre_pending = false;
    show_view(false);
    return uint8_t(quick);
}

[[gnu::always_inline]] inline void uart_write(uint16_t address, uint8_t value) {
    uint8_t reg = uint8_t(address % uart_registers);
    if (reg == uart_data && !(uart.lcr & lcr_dlab)) uart_detail::write_thr(value);
    else uart_write_register(reg, value);
}

inline bool uart_port_open() { return uart.mcr & mcr_out2; }

// IIR's answer is kept current: a request is any identification but none.
inline bool uart_interrupt_request() {
    using namespace uart_detail;
    return uart_port_open() && (uart.quick_reads[uart_iir_fcr] & iir_identification) != iir_none;
}

