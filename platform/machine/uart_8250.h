// The 8250/16450/16550 UART register model, with a host line as its far side:
// RBR/THR, IER, IIR (priorities, FIFO bits while the FIFO is on), FCR, LCR
// with DLAB, MCR (DTR, RTS, OUT2 gating the interrupt line), LSR and MSR.
#pragma once

#include <cstdint>

#include "platform/host/caller_charset.h"
#include "platform/host/host_line.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/uart_registers.h"

// A register read or write; reads of RBR, IIR, LSR and MSR have the side
// effects of the chip (taking the byte, clearing THRE, errors, deltas).
// The registers the serial driver reads and writes for every byte it sends
// (IIR, LSR, MSR, THR) are answered inline, below.
inline uint8_t uart_read(uint8_t reg);
inline void uart_write(uint8_t reg, uint8_t value);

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
// Bytes wait in the transmit FIFO for the line to take them.
inline bool uart_transmit_held();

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
    // LSR and MSR as a read gives them while the read changes nothing (no
    // error to show, no delta to clear): bit r of plain_reads set means
    // register r reads as answers[r]. Kept current wherever what they rest
    // on changes (update_answers).
    uint8_t plain_reads = 0;
    uint8_t answers[uart_registers] = {};
};
extern uart_chip uart;

// The registers with side effects beyond the inline paths.
[[gnu::cold]] uint8_t uart_read_received();  // RBR: takes the byte
[[gnu::cold]] void uart_write_register(uint8_t reg, uint8_t value);  // IER, FCR, LCR, MCR, scratch, the latch
// A byte has joined the transmit FIFO: the line takes it at the next
// interrupt point, or at once where that comes to the same.
void uart_transmit_written();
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
constexpr uint8_t lsr_shift_empty = 0x40;
constexpr uint8_t lsr_fifo_error = 0x80;
constexpr uint8_t msr_deltas = 0x0F;

// The errors of the byte at the top of the FIFO, until LSR has shown them.
inline uint8_t top_errors() { return uart.receive_count > 0 ? uart.receive_fifo[0].errors : 0; }

inline bool any_fifo_errors() {
    for (int i = 0; i < uart.receive_count; ++i)
        if (uart.receive_fifo[i].errors) return true;
    return false;
}

// The interrupt the chip reports now, without the side effects of reading IIR.
inline uint8_t pending_identification() {
    if ((uart.ier & ier_line_status) && top_errors()) return iir_line_status;
    if ((uart.ier & ier_receive) && uart.receive_count > 0)
        return (uart.fifo_enabled && uart.receive_count < uart.receive_trigger) ? iir_timeout : iir_received;
    if ((uart.ier & ier_transmit) && uart.thre_pending) return iir_thr_empty;
    if ((uart.ier & ier_modem_status) && (uart.msr & msr_deltas)) return iir_modem_status;
    return iir_none;
}

inline uint8_t read_iir() {
    uint8_t id = pending_identification();
    if (id == iir_thr_empty) uart.thre_pending = false;
    return uart.fifo_enabled ? uint8_t(id | iir_fifo_bits) : id;
}

inline uint8_t lsr_value() {
    uint8_t value = top_errors();
    if (uart.receive_count > 0) value |= lsr_data_ready;
    if (uart.transmit_count == 0) value |= lsr_thr_empty | lsr_shift_empty;
    if (uart.fifo_enabled && any_fifo_errors()) value |= lsr_fifo_error;
    return value;
}

// After any change of the FIFOs, their errors or MSR.
inline void update_answers() {
    uint8_t plain = 0;
    if (!top_errors()) {
        uart.answers[uart_lsr] = lsr_value();
        plain |= 1u << uart_lsr;
    }
    if (!(uart.msr & msr_deltas)) {
        uart.answers[uart_msr] = uart.msr;
        plain |= 1u << uart_msr;
    }
    uart.plain_reads = plain;
}

inline uint8_t read_lsr() {
    uint8_t value = lsr_value();
    uart.receive_fifo[0].errors = 0;  // shown once
    update_answers();
    return value;
}

inline uint8_t read_msr() {
    uint8_t value = uart.msr;
    uart.msr = uint8_t(uart.msr & ~msr_deltas);
    update_answers();
    return value;
}

// THR: the byte joins the transmit FIFO (a full FIFO drops it). The look at
// the next interrupt point would hand it to the line; where nothing in that
// look comes first or depends on it (see uart_transmit_written), the line
// takes it now: a plain byte straight into the line's output, others
// through the line.
inline void write_thr(uint8_t value) {
    int count = line_output.count;
    if (uart.transmit_count == 0 && count > 0 && count < line_output.plain_limit && caller_byte_unchanged(value) &&
        line_status_generation() == uart.seen_line_status && hardware_points_left > 1) {
        line_output.bytes[count] = value;
        line_output.count = count + 1;
        uart.thre_pending = true;
        if (!hardware_routine_running) uart_emptied_outside_routine();
        return;
    }
    uart.thre_pending = false;
    if (uart.transmit_count < (uart.fifo_enabled ? uart_fifo_depth : 1))
        uart.transmit_fifo[uart.transmit_count++] = value;
    uart_transmit_written();
}

}  // namespace uart_detail

// Inlined wherever the driver reads a register: LSR and MSR, read for every
// byte sent, are most often a look-up.
[[gnu::always_inline]] inline uint8_t uart_read(uint8_t reg) {
    using namespace uart_detail;
    if (uart.plain_reads & (1u << reg)) return uart.answers[reg];
    bool dlab = uart.lcr & lcr_dlab;
    switch (reg) {
        case uart_data: return dlab ? uart.divisor_low : uart_read_received();
        case uart_ier: return dlab ? uart.divisor_high : uart.ier;
        case uart_iir_fcr: return read_iir();
        case uart_lcr: return uart.lcr;
        case uart_mcr: return uart.mcr;
        case uart_lsr: return read_lsr();
        case uart_msr: return read_msr();
        case uart_scratch: return uart.scratch;
        default: return 0;
    }
}

inline void uart_write(uint8_t reg, uint8_t value) {
    if (reg == uart_data && !(uart.lcr & lcr_dlab)) uart_detail::write_thr(value);
    else uart_write_register(reg, value);
}

inline bool uart_port_open() { return uart.mcr & mcr_out2; }

inline bool uart_interrupt_request() {
    return uart_port_open() && uart_detail::pending_identification() != uart_detail::iir_none;
}

inline bool uart_transmit_held() { return uart.transmit_count > 0; }
