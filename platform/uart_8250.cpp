// The UART model: registers, a receive and a transmit FIFO (16 deep with the
// FIFO on, else one byte), and the interrupt identification in the chip's
// priority order: line status, received data, THR empty, modem status.
#include "platform/uart_8250.h"

#include "platform/host_line.h"
#include "platform/interrupts.h"

namespace {

constexpr int fifo_depth = 16;

struct received_byte {
    uint8_t byte;
    uint8_t errors;  // LSR bits 1 to 4 that came with it
};

bool fifo_present = true;     // a 16550 rather than an 8250/16450
bool fifo_enabled = false;    // FCR bit 0
int receive_trigger = 1;      // FCR bits 6-7: 1, 4, 8 or 14 bytes
received_byte receive_fifo[fifo_depth];  // RBR and the bytes behind it, oldest first
int receive_count = 0;                   // bytes held
uint8_t transmit_fifo[fifo_depth];       // THR and the bytes behind it, oldest first
int transmit_count = 0;                  // bytes held
bool thre_pending = false;    // the THR-empty interrupt, set on emptying, cleared by IIR or THR
uint8_t ier = 0;              // the interrupts enabled
uint8_t lcr = 0x03;           // 8 data bits, no parity, 1 stop bit, as a board leaves it
uint8_t mcr = 0;              // DTR, RTS, OUT1, OUT2, loop
uint8_t msr = 0;              // status bits, and deltas since the last MSR read
uint8_t divisor_low = 0x0C;   // the divisor latch (9600 baud); the door never programs it
uint8_t divisor_high = 0;
uint8_t scratch = 0;          // the scratch register
uint32_t seen_line_status = 0;  // the line's status generation that MSR last followed

constexpr uint8_t ier_receive = 0x01;
constexpr uint8_t ier_transmit = 0x02;
constexpr uint8_t ier_line_status = 0x04;
constexpr uint8_t ier_modem_status = 0x08;
constexpr uint8_t ier_used_bits = 0x0F;
constexpr uint8_t mcr_used_bits = 0x1F;
constexpr uint8_t fcr_enable = 0x01;
constexpr uint8_t fcr_clear_receive = 0x02;
constexpr uint8_t fcr_clear_transmit = 0x04;
constexpr int fcr_trigger_shift = 6;
constexpr int trigger_levels[4] = {1, 4, 8, 14};
constexpr uint8_t iir_none = 0x01;
constexpr uint8_t iir_modem_status = 0x00;
constexpr uint8_t iir_thr_empty = 0x02;
constexpr uint8_t iir_received = 0x04;
constexpr uint8_t iir_line_status = 0x06;
constexpr uint8_t iir_timeout = 0x0C;
constexpr uint8_t iir_fifo_bits = 0xC0;
constexpr uint8_t lsr_shift_empty = 0x40;
constexpr uint8_t lsr_fifo_error = 0x80;
constexpr uint8_t msr_delta_cts = 0x01;
constexpr uint8_t msr_delta_dcd = 0x08;
constexpr uint8_t msr_deltas = 0x0F;

int depth() { return fifo_enabled ? fifo_depth : 1; }

// The errors of the byte at the top of the FIFO, until LSR has shown them.
uint8_t top_errors() { return receive_count > 0 ? receive_fifo[0].errors : 0; }

bool any_fifo_errors() {
    for (int i = 0; i < receive_count; ++i)
        if (receive_fifo[i].errors) return true;
    return false;
}

// The interrupt the chip reports now, without the side effects of reading IIR.
uint8_t pending_identification() {
    if ((ier & ier_line_status) && top_errors()) return iir_line_status;
    if ((ier & ier_receive) && receive_count > 0)
        return (fifo_enabled && receive_count < receive_trigger) ? iir_timeout : iir_received;
    if ((ier & ier_transmit) && thre_pending) return iir_thr_empty;
    if ((ier & ier_modem_status) && (msr & msr_deltas)) return iir_modem_status;
    return iir_none;
}

uint8_t take_received() {
    if (receive_count == 0) return receive_fifo[0].byte;  // an empty RBR reads its last byte again
    uint8_t byte = receive_fifo[0].byte;
    for (int i = 1; i < receive_count; ++i) receive_fifo[i - 1] = receive_fifo[i];
    --receive_count;
    if (receive_count == 0) receive_fifo[0].byte = byte;
    return byte;
}

void put_transmit(uint8_t byte) {
    thre_pending = false;
    if (transmit_count < depth()) transmit_fifo[transmit_count++] = byte;
}

void write_ier(uint8_t value) {
    uint8_t was = ier;
    ier = value & ier_used_bits;
    // The chip raises THR empty at once when that interrupt is enabled while THR is empty.
    if (!(was & ier_transmit) && (ier & ier_transmit) && transmit_count == 0) thre_pending = true;
}

void write_fcr(uint8_t value) {
    if (!fifo_present) return;
    bool enable = value & fcr_enable;
    if (enable != fifo_enabled) {
        receive_count = 0;
        transmit_count = 0;
    }
    fifo_enabled = enable;
    if (value & fcr_clear_receive) receive_count = 0;
    if (value & fcr_clear_transmit) transmit_count = 0;
    receive_trigger = trigger_levels[value >> fcr_trigger_shift];
}

void write_mcr(uint8_t value) {
    mcr = value & mcr_used_bits;
    line_set_modem_outputs(mcr & mcr_dtr, mcr & mcr_rts);
}

uint8_t read_iir() {
    uint8_t id = pending_identification();
    if (id == iir_thr_empty) thre_pending = false;
    return fifo_enabled ? uint8_t(id | iir_fifo_bits) : id;
}

uint8_t read_lsr() {
    uint8_t value = top_errors();
    if (receive_count > 0) value |= lsr_data_ready;
    if (transmit_count == 0) value |= lsr_thr_empty | lsr_shift_empty;
    if (fifo_enabled && any_fifo_errors()) value |= lsr_fifo_error;
    receive_fifo[0].errors = 0;  // shown once
    return value;
}

uint8_t read_msr() {
    uint8_t value = msr;
    msr = uint8_t(msr & ~msr_deltas);
    return value;
}

void refresh_modem_status() {
    seen_line_status = line_status_generation();
    uint8_t now = 0;
    if (line_carrier()) now |= msr_dcd;
    if (line_clear_to_send()) now |= msr_cts;
    uint8_t was = msr & (msr_dcd | msr_cts);
    uint8_t deltas = 0;
    if ((was ^ now) & msr_dcd) deltas |= msr_delta_dcd;
    if ((was ^ now) & msr_cts) deltas |= msr_delta_cts;
    msr = uint8_t(now | (msr & msr_deltas) | deltas);
}

void fill_receive_fifo() {
    uint8_t byte = 0, errors = 0;
    while (receive_count < depth() && line_receive(byte, errors)) receive_fifo[receive_count++] = {byte, errors};
}

void drain_transmit_fifo() {
    if (transmit_count == 0) return;
    int sent = line_send_bytes(transmit_fifo, transmit_count);
    for (int i = sent; i < transmit_count; ++i) transmit_fifo[i - sent] = transmit_fifo[i];
    transmit_count -= sent;
    if (sent > 0 && transmit_count == 0) thre_pending = true;
}

}  // namespace

uint8_t uart_read(uint8_t reg) {
    bool dlab = lcr & lcr_dlab;
    switch (reg) {
        case uart_data:
            if (dlab) return divisor_low;
            claim_interrupt_point();  // room for the next byte from the line
            return take_received();
        case uart_ier: return dlab ? divisor_high : ier;
        case uart_iir_fcr: return read_iir();
        case uart_lcr: return lcr;
        case uart_mcr: return mcr;
        case uart_lsr: return read_lsr();
        case uart_msr: return read_msr();
        case uart_scratch: return scratch;
        default: return 0;
    }
}

// Every write may give the exchange work or raise the request.
void uart_write(uint8_t reg, uint8_t value) {
    claim_interrupt_point();
    bool dlab = lcr & lcr_dlab;
    switch (reg) {
        case uart_data:
            if (dlab) divisor_low = value;
            else put_transmit(value);
            break;
        case uart_ier:
            if (dlab) divisor_high = value;
            else write_ier(value);
            break;
        case uart_iir_fcr: write_fcr(value); break;
        case uart_lcr: lcr = value; break;
        case uart_mcr: write_mcr(value); break;
        case uart_scratch: scratch = value; break;
        default: break;  // LSR and MSR take no writes here
    }
}

void uart_poll() {
    line_poll line = poll_host_line();
    if (!line.wired) return;
    if (line.input_waiting) fill_receive_fifo();
    drain_transmit_fifo();
    if (line.status_generation != seen_line_status) refresh_modem_status();
}

bool uart_wants_point() {
    return transmit_count > 0 || (receive_count < depth() && line_input_waiting()) ||
           line_status_generation() != seen_line_status || line_wants_point();
}

bool uart_interrupt_request() { return (mcr & mcr_out2) && pending_identification() != iir_none; }

bool uart_port_open() { return mcr & mcr_out2; }

bool uart_event_waiting() {
    if (!uart_port_open()) return false;
    bool byte = (ier & ier_receive) && (receive_count > 0 || line_input_waiting());
    return byte || (msr & msr_deltas) || line_status_generation() != seen_line_status;
}

void set_uart_fifo_present(bool present) {
    claim_interrupt_point();
    fifo_present = present;
    if (!present) fifo_enabled = false;
}

void reset_uart() {
    claim_interrupt_point();
    fifo_present = true;
    fifo_enabled = false;
    receive_trigger = 1;
    receive_count = 0;
    transmit_count = 0;
    receive_fifo[0] = {0, 0};
    thre_pending = false;
    ier = 0;
    lcr = 0x03;
    mcr = uint8_t((line_found_dtr() ? mcr_dtr : 0) | (line_found_rts() ? mcr_rts : 0));
    msr = 0;
    divisor_low = 0x0C;
    divisor_high = 0;
    scratch = 0;
    if (line_wired()) refresh_modem_status();
    msr = uint8_t(msr & ~msr_deltas);
}
