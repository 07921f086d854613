// The UART model: registers, a receive and a transmit FIFO (16 deep with the
// FIFO on, else one byte), and the interrupt identification in the chip's
// priority order: line status, received data, THR empty, modem status. The
// reads and the THR write that the serial driver makes for every byte are in
// the header; the rest of the chip is here.
#include "platform/machine/uart_8250.h"

#include "platform/host/line_exchange.h"
#include "platform/machine/bus_requests.h"

uart_chip uart;

namespace {

using namespace uart_detail;

// The line marks a received byte's errors with the bits LSR shows them by:
// they are kept as they come.
static_assert(lsr_overrun == line_overrun && lsr_parity == line_parity_error && lsr_framing == line_framing_error &&
              lsr_break == line_break);

constexpr uint8_t lsr_shift_empty = 0x40;
constexpr uint8_t lsr_fifo_error = 0x80;
constexpr uint8_t msr_deltas = 0x0F;

// The errors of the byte at the top of the FIFO, until LSR has shown them.
uint8_t top_errors() { return uart.receive_count > 0 ? uart.receive_fifo[0].errors : 0; }

bool any_fifo_errors() {
    for (int i = 0; i < uart.receive_count; ++i)
        if (uart.receive_fifo[i].errors) return true;
    return false;
}

// The interrupt the chip reports now, without the side effects of reading
// IIR: line status, received data, THR empty, modem status, in that order.
// `thre` stands for the THR-empty condition.
uint8_t pending_identification(bool thre) {
    if ((uart.ier & ier_line_status) && top_errors()) return iir_line_status;
    if ((uart.ier & ier_receive) && uart.receive_count > 0)
        return (uart.fifo_enabled && uart.receive_count < uart.receive_trigger) ? iir_timeout : iir_received;
    if ((uart.ier & ier_transmit) && thre) return iir_thr_empty;
    if ((uart.ier & ier_modem_status) && (uart.msr & msr_deltas)) return iir_modem_status;
    return iir_none;
}

uint8_t lsr_value() {
    uint8_t value = top_errors();
    if (uart.receive_count > 0) value |= lsr_data_ready;
    if (uart.transmit_count == 0) value |= lsr_thr_empty | lsr_shift_empty;
    if (uart.fifo_enabled && any_fifo_errors()) value |= lsr_fifo_error;
    return value;
}

// After any change of the FIFOs, their errors, MSR, IER or FCR: the quick
// answers of LSR and MSR, and both of IIR's.
void update_answers() {
    uart.quick_reads[uart_lsr] = top_errors() ? quick_none : lsr_value();
    uart.quick_reads[uart_msr] = (uart.msr & msr_deltas) ? quick_none : uart.msr;
    uint8_t fifo = uart.fifo_enabled ? iir_fifo_bits : 0;
    for (bool thre : {false, true}) {
        uint8_t id = pending_identification(thre);
        uart.iir_views[thre] = uint16_t((id == iir_thr_empty ? quick_takes_thre : 0) | id | fifo);
    }
    show_view(uart.thre_pending);
}

uint8_t read_lsr() {
    uint8_t value = lsr_value();
    uart.receive_fifo[0].errors = 0;  // shown once
    update_answers();
    return value;
}

uint8_t read_msr() {
    uint8_t value = uart.msr;
    uart.msr = uint8_t(uart.msr & ~msr_deltas);
    update_answers();
    return value;
}

// IIR as the chip reads it (its quick answer stands at all times: the
// register switch keeps it for completeness).
uint8_t read_iir() {
    uint8_t id = pending_identification(uart.thre_pending);
    if (id == iir_thr_empty) uart.thre_pending = false;
    update_answers();
    return uart.fifo_enabled ? uint8_t(id | iir_fifo_bits) : id;
}

constexpr uint8_t ier_used_bits = 0x0F;
constexpr uint8_t mcr_used_bits = 0x1F;
constexpr uint8_t fcr_enable = 0x01;
constexpr uint8_t fcr_clear_receive = 0x02;
constexpr uint8_t fcr_clear_transmit = 0x04;
constexpr int fcr_trigger_shift = 6;
constexpr int trigger_levels[4] = {1, 4, 8, 14};
constexpr uint8_t msr_delta_cts = 0x01;
constexpr uint8_t msr_delta_dcd = 0x08;

int depth() { return uart.fifo_enabled ? uart_fifo_depth : 1; }

void write_ier(uint8_t value) {
    uint8_t was = uart.ier;
    uart.ier = value & ier_used_bits;
    // The chip raises THR empty at once when that interrupt is enabled while THR is empty.
    if (!(was & ier_transmit) && (uart.ier & ier_transmit) && uart.transmit_count == 0) uart.thre_pending = true;
    update_answers();
}

void write_fcr(uint8_t value) {
    if (!uart.fifo_present) return;
    bool enable = value & fcr_enable;
    if (enable != uart.fifo_enabled) {
        uart.receive_count = 0;
        uart.transmit_count = 0;
    }
    uart.fifo_enabled = enable;
    if (value & fcr_clear_receive) uart.receive_count = 0;
    if (value & fcr_clear_transmit) uart.transmit_count = 0;
    uart.receive_trigger = trigger_levels[value >> fcr_trigger_shift];
    update_answers();
}

void write_mcr(uint8_t value) {
    uart.mcr = value & mcr_used_bits;
    line_set_modem_outputs(uart.mcr & mcr_dtr, uart.mcr & mcr_rts);
    line_set_port_open(uart.mcr & mcr_out2);
}

void refresh_modem_status() {
    uart.seen_line_status = line_status_generation();
    uint8_t now = 0;
    if (line_carrier()) now |= msr_dcd;
    if (line_clear_to_send()) now |= msr_cts;
    uint8_t was = uart.msr & (msr_dcd | msr_cts);
    uint8_t deltas = 0;
    if ((was ^ now) & msr_dcd) deltas |= msr_delta_dcd;
    if ((was ^ now) & msr_cts) deltas |= msr_delta_cts;
    uart.msr = uint8_t(now | (uart.msr & msr_deltas) | deltas);
    update_answers();
}

void fill_receive_fifo() {
    uint8_t byte = 0, errors = 0;
    while (uart.receive_count < depth() && line_receive(byte, errors))
        uart.receive_fifo[uart.receive_count++] = {byte, errors};
    update_answers();
}

void drain_transmit_fifo() {
    if (uart.transmit_count == 0) return;
    int sent = line_send_bytes(uart.transmit_fifo, uart.transmit_count);
    for (int i = sent; i < uart.transmit_count; ++i) uart.transmit_fifo[i - sent] = uart.transmit_fifo[i];
    uart.transmit_count -= sent;
    if (sent > 0 && uart.transmit_count == 0) uart.thre_pending = true;
    update_answers();
}

// RBR: takes the byte.
uint8_t read_received() {
    claim_interrupt_point();  // room for the next byte from the line
    if (uart.receive_count == 0) return uart.receive_fifo[0].byte;  // an empty RBR reads its last byte again
    uint8_t byte = uart.receive_fifo[0].byte;
    for (int i = 1; i < uart.receive_count; ++i) uart.receive_fifo[i - 1] = uart.receive_fifo[i];
    --uart.receive_count;
    if (uart.receive_count == 0) uart.receive_fifo[0].byte = byte;
    update_answers();
    return byte;
}

}  // namespace

uint8_t uart_read_register(uint16_t address) {
    bool dlab = uart.lcr & lcr_dlab;
    switch (address % uart_registers) {
        case uart_data: return dlab ? uart.divisor_low : read_received();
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

// The look at the interrupt point that follows a THR write hands the FIFO
// to the line. When that look would not first exchange with the host (its
// countdown does not run out there, nothing else has claimed it, for a
// claim sets the countdown to 0, and the line takes the byte with its
// refill still not due), nothing in it comes before the hand-over and
// nothing else in it depends on it: the byte is handed over now, and the
// point is claimed only for what the look has still to do (bytes from the
// caller with room for them, a change of DCD or CTS not yet in MSR, above
// all a request to deliver outside the routine).
void uart_write_queued(uint8_t value) {
    uart.thre_pending = false;
    if (uart.transmit_count < depth()) uart.transmit_fifo[uart.transmit_count++] = value;
    if (uart.transmit_count != 1 || !hardware_look_not_next() || !line_send_at_once(uart.transmit_fifo[0])) {
        update_answers();
        claim_interrupt_point();
        return;
    }
    if ((uart.receive_count < depth() && line_input_waiting()) || line_status_generation() != uart.seen_line_status)
        claim_interrupt_point();
    uart.transmit_count = 0;
    uart.thre_pending = true;
    update_answers();
    if (!hardware_routine_running) uart_emptied_outside_routine();
}

void uart_emptied_outside_routine() {
    if (bus_wants_point()) claim_interrupt_point();
}

// Every write may give the exchange work or raise the request.
void uart_write_register(uint8_t reg, uint8_t value) {
    claim_interrupt_point();
    bool dlab = uart.lcr & lcr_dlab;
    switch (reg) {
        case uart_data:
            if (dlab) uart.divisor_low = value;
            else write_thr(value);
            break;
        case uart_ier:
            if (dlab) uart.divisor_high = value;
            else write_ier(value);
            break;
        case uart_iir_fcr: write_fcr(value); break;
        case uart_lcr: uart.lcr = value; break;
        case uart_mcr: write_mcr(value); break;
        case uart_scratch: uart.scratch = value; break;
        default: break;  // LSR and MSR take no writes here
    }
}

void uart_poll() {
    line_poll line = poll_host_line();
    if (!line.wired) return;
    if (line.input_waiting) fill_receive_fifo();
    drain_transmit_fifo();
    if (line.status_generation != uart.seen_line_status) refresh_modem_status();
}

bool uart_wants_point() {
    return uart.transmit_count > 0 || (uart.receive_count < depth() && line_input_waiting()) ||
           line_status_generation() != uart.seen_line_status || line_wants_point();
}

bool uart_event_waiting() {
    if (!uart_port_open()) return false;
    bool byte = (uart.ier & ier_receive) && (uart.receive_count > 0 || line_input_waiting());
    bool sending = uart.transmit_count > 0 && line_can_send();
    return byte || sending || (uart.msr & msr_deltas) || line_status_generation() != uart.seen_line_status;
}

void set_uart_fifo_present(bool present) {
    claim_interrupt_point();
    uart.fifo_present = present;
    if (!present) uart.fifo_enabled = false;
    update_answers();
}

void reset_uart() {
    claim_interrupt_point();
    uart = uart_chip{};
    uart.mcr = uint8_t((line_found_dtr() ? mcr_dtr : 0) | (line_found_rts() ? mcr_rts : 0));
    line_set_port_open(false);
    if (line_wired()) refresh_modem_status();
    uart.msr = uint8_t(uart.msr & ~msr_deltas);
    update_answers();
}
