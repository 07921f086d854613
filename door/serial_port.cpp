// The serial port driver: the port's setup and restore, the interrupt
// service routine with its receive and transmit steps, the two rings, and
// the waits on the transmit ring, each bounded by the carrier, a hang-up
// signal and the time limit: once the visit has ended and its output has
// been given up, no wait on the ring waits any more.
#include "door/serial_port.h"

#include <cstring>

#include "door/door_state.h"
#include "door/multitasker.h"
#include "door/supervision.h"
#include "platform/host_services.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/io_ports.h"
#include "system/dos_services.h"
#include "system/text_helpers.h"

int16_t port_number = 0;

namespace {

constexpr int16_t ring_size = 300;

// A ring of bytes; positions count from 1.
struct serial_ring {
    int16_t put_position;
    int16_t take_position;
    int16_t count;
    uint8_t data[ring_size];
};

serial_ring receive_ring{};   // filled by on_receive, emptied by serial_read
serial_ring transmit_ring{};  // filled by serial_write, emptied by on_transmit
constexpr uint16_t never_set_up = 0xFFFF;
uint16_t base_address = never_set_up;  // the UART's register 0
uint16_t irq = never_set_up;           // the 8259 input, 0 to 7
uint8_t vector_number = 0;             // 8 + IRQ
uint8_t mask_bit = 0;                  // the IRQ's bit in the 8259's mask register
far_pointer saved_vector{};            // the vector found at open; 0:0 when none is saved
// serial_isr is in the vector: close_port has a port to put back. Kept apart
// from the base address and the saved vector, since COMBASE may give FFFFh
// and the vector found may be 0:0, and such a port must still be restored.
bool port_installed = false;
uint8_t saved_lcr = 0, saved_mcr = 0, saved_ier = 0;  // the UART's registers as found
uint8_t saved_pic_mask = 0;            // the 8259's mask register as found
bool xoff_hold = false;                // the caller sent XOFF: nothing is sent
bool transmit_busy = false;            // on_transmit is running
int64_t hangup_seen_ms = -1;           // the clock when a wait first saw a hang-up signal; -1: none yet
bool output_given_up = false;          // the visit ended with its output held: later waits return at once

// Default base address and IRQ of ports 1 to 8; 0 means none.
struct port_default {
    uint16_t base;
    uint16_t irq;
};
constexpr port_default port_defaults[8] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0, 0}, {0, 0}, {0x2E8, 5}, {0x3E8, 5},
};
constexpr int16_t first_port = 1;
constexpr int16_t last_port = 8;
// The vector numbers and mask bits of the master 8259's IRQs 0 to 7.
constexpr uint8_t irq_vectors[8] = {8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t irq_mask_bits[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
constexpr uint16_t last_irq = 7;

// The UART's registers, by offset from the base address.
constexpr uint16_t rbr_thr = 0;
constexpr uint16_t ier_register = 1;
constexpr uint16_t iir_fcr = 2;
constexpr uint16_t lcr_register = 3;
constexpr uint16_t mcr_register = 4;
constexpr uint16_t lsr_register = 5;
constexpr uint16_t msr_register = 6;

constexpr uint8_t fifo_on_trigger_14 = 0xC1;
constexpr uint8_t fifo_off = 0x00;
constexpr uint8_t dlab = 0x80;  // LCR bit 7: offsets 0 and 1 are the divisor latch
constexpr uint8_t dlab_cleared = 0x7F;
constexpr uint8_t dtr_and_rts = 0x03;
constexpr uint8_t out2 = 0x08;
constexpr uint8_t receive_and_transmit_interrupts = 0x03;
constexpr uint8_t iir_none_pending = 0x01;
constexpr uint8_t iir_identification = 0x06;
constexpr uint8_t iir_modem_status = 0x00;
constexpr uint8_t iir_transmit_empty = 0x02;
constexpr uint8_t iir_received = 0x04;
constexpr uint8_t iir_line_status = 0x06;
constexpr uint8_t lsr_byte_ready = 0x01;
constexpr uint8_t lsr_line_errors = 0x1E;  // overrun, parity, framing, break
constexpr uint8_t lsr_transmit_empty = 0x20;
constexpr uint8_t msr_clear_to_send = 0x10;
constexpr uint8_t msr_carrier = 0x80;

constexpr int isr_most_passes = 64;

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t end_of_interrupt = 0x20;

constexpr uint8_t dos_get_vector = 0x35;
constexpr uint8_t dos_set_vector = 0x25;

constexpr int16_t transmit_low = 100;      // wait_transmit_low's goal
constexpr int64_t hangup_grace_ms = 1000;  // queued output after a hang-up or termination signal
constexpr int16_t transmit_wait_above = 255;  // serial_write waits first above this
constexpr size_t text_max = 255;

// Inlined at every use: the interrupt routine reads and writes the UART for
// every byte it sends, at the base address it takes once per interrupt (the
// port is opened and closed outside the routine).
[[gnu::always_inline]] inline uint8_t uart_in_at(uint16_t base, uint16_t offset) {
    return port_in(uint16_t(base + offset));
}
[[gnu::always_inline]] inline void uart_out_at(uint16_t base, uint16_t offset, uint8_t value) {
    port_out(uint16_t(base + offset), value);
}
[[gnu::always_inline]] inline uint8_t uart_in(uint16_t offset) { return uart_in_at(base_address, offset); }
[[gnu::always_inline]] inline void uart_out(uint16_t offset, uint8_t value) { uart_out_at(base_address, offset, value); }

int16_t advance(int16_t position) { return position >= ring_size ? int16_t(1) : int16_t(position + 1); }

// The slot of a position; a position outside 1 to 300 (a ring zeroed by
// door_start and never emptied) is slot 1.
uint8_t& slot(serial_ring& ring, int16_t position) {
    uint16_t index = uint16_t(position - 1);  // 1 to 300 become 0 to 299, the rest lie above
    return ring.data[index < uint16_t(ring_size) ? index : 0];
}

void put_byte(serial_ring& ring, uint8_t byte) {
    slot(ring, ring.put_position) = byte;
    ring.count = int16_t(ring.count + 1);
    ring.put_position = advance(ring.put_position);
}

uint8_t take_byte(serial_ring& ring) {
    uint8_t byte = slot(ring, ring.take_position);
    ring.count = int16_t(ring.count - 1);
    ring.take_position = advance(ring.take_position);
    return byte;
}

void empty_ring(serial_ring& ring) {
    ring.put_position = 1;
    ring.take_position = 1;
    ring.count = 0;
}

far_pointer get_vector(uint8_t number) {
    registers r;
    set_high_byte(r.ax, dos_get_vector);
    set_low_byte(r.ax, number);
    dos_intr(r);
    return {r.es, r.bx};
}

void set_vector(uint8_t number, far_pointer handler) {
    registers r;
    set_high_byte(r.ax, dos_set_vector);
    set_low_byte(r.ax, number);
    r.ds = handler.segment;
    r.dx = handler.offset;
    dos_intr(r);
}

// Steps 1 to 3 of the open: the addresses from the environment or the
// table, the rings emptied, DTR and RTS raised. port_number becomes 0 when
// the port has no base address or no usable IRQ.
void port_setup(int16_t n) {
    xoff_hold = false;
    const port_default& fallback = port_defaults[n - first_port];
    base_address = digits_word(environment_value("COMBASE"));
    if (base_address == 0) base_address = fallback.base;
    irq = digits_word(environment_value("COMIRQ"));
    if (irq == 0) irq = fallback.irq;
    if (base_address == 0 || irq == 0) port_number = 0;
    // The tables cover IRQ 0 to 7: a larger COMIRQ leaves the run local.
    if (irq > last_irq) {
        port_number = 0;
    } else {
        vector_number = irq_vectors[irq];
        mask_bit = irq_mask_bits[irq];
    }
    empty_ring(receive_ring);
    empty_ring(transmit_ring);
    if (port_number != 0) uart_out(mcr_register, uint8_t(uart_in(mcr_register) | dtr_and_rts));
}

void program_port() {
    disable_interrupts();
    saved_lcr = uart_in(lcr_register);
    saved_mcr = uart_in(mcr_register);
    // With the divisor latch selected, offset 1 is the latch: the IER is
    // read from behind it.
    if (saved_lcr & dlab) uart_out(lcr_register, uint8_t(saved_lcr & dlab_cleared));
    saved_ier = uart_in(ier_register);
    saved_pic_mask = port_in(pic_mask);
    uart_out(iir_fcr, fifo_on_trigger_14);
    uart_in(iir_fcr);
    uart_out(lcr_register, uint8_t(saved_lcr & dlab_cleared));
    uart_out(mcr_register, uint8_t(uart_in(mcr_register) | out2));
    uart_out(ier_register, receive_and_transmit_interrupts);
    port_out(pic_mask, uint8_t(port_in(pic_mask) & ~mask_bit));
    enable_interrupts();
}

// The queued output given up for good: the visit has ended and nothing of
// what is still to come waits for the line.
void give_up_output() {
    output_given_up = true;
    disable_interrupts();
    empty_ring(transmit_ring);
    enable_interrupts();
}

// A hang-up or termination signal ends the visit like a carrier loss; the
// queued output gets hangup_grace_ms more from the first wait that sees it.
bool hangup_grace_over(int64_t now) {
    check_hangup();
    if (hangup_seen_ms < 0) hangup_seen_ms = now;
    return now - hangup_seen_ms >= hangup_grace_ms;
}

// Looked at before every wait, the first included: the queued output is
// given up (and with it every later wait) once it has been given up before,
// when the caller has gone, when the grace after a hang-up signal is over,
// or when the line is held (XOFF, Clear To Send off, or no byte taken for
// line_stall_ms) and the visit's time has run out; the time-limit message
// then ends the visit. That message queues only after the ring is emptied,
// so its own waits return at once. `moved` is when the wait last saw a byte
// taken.
bool give_up_waiting(int16_t count_before, int64_t& moved) {
    if (output_given_up || !carrier_present()) {
        give_up_output();
        return true;
    }
    int64_t now = host_monotonic_ms();
    if (transmit_ring.count < count_before) moved = now;
    if (hangup_requested()) {
        if (!hangup_grace_over(now)) return false;
        give_up_output();
        return true;
    }
    bool held = xoff_hold || !(uart_in(msr_register) & msr_clear_to_send) || now - moved >= line_stall_ms;
    if (!held || minutes_left_now() > 0) return false;
    give_up_output();
    if (!aborted) check_time_limit();
    return true;
}

// on_transmit, inlined in the interrupt routine's loop, which takes it for
// every byte sent.
[[gnu::always_inline]] inline void transmit_step(uint16_t base) {
    if (transmit_busy) return;
    transmit_busy = true;
    if (uart_in_at(base, lsr_register) & lsr_transmit_empty) {
        if (transmit_ring.count != 0 && !xoff_hold && (uart_in_at(base, msr_register) & msr_clear_to_send))
            uart_out_at(base, rbr_thr, take_byte(transmit_ring));
    }
    transmit_busy = false;
}

// Waits until at most `limit` bytes wait to be sent, restarting the
// transmitter on every pass and giving time away while it is not there yet,
// unless the output is to be given up: that is looked at before each time
// given away, so that a visit that has ended starts no wait. The clock is
// read once the wait really waits: a line that keeps up ends most waits at
// their first restart.
void wait_transmit_at_most(int16_t limit) {
    bool waited = false;
    int64_t moved = 0;
    int16_t before = transmit_ring.count;
    while (transmit_ring.count > limit) {
        kick_port();
        if (transmit_ring.count <= limit) return;
        if (!waited) moved = host_monotonic_ms();
        waited = true;
        if (give_up_waiting(before, moved)) return;
        before = transmit_ring.count;
        give_up_time();
    }
}

}  // namespace

void open_port(int16_t n) {
    if (n < first_port || n > last_port) return;
    if (port_installed) close_port();  // a second -P: one port at a time
    port_number = n;
    port_setup(n);
    if (port_number == 0) return;
    saved_vector = get_vector(vector_number);
    set_vector(vector_number, routine_address(serial_isr));
    port_installed = true;
    at_program_end(close_port);  // every way out puts the vector and the port back
    program_port();
    disable_interrupts();
    empty_ring(receive_ring);
    enable_interrupts();
    if (!carrier_present()) {
        close_port();
        port_number = 0;
    }
}

void close_port() {
    if (port_number == 0 || !port_installed) return;
    wait_transmit_empty();
    disable_interrupts();
    set_vector(vector_number, saved_vector);
    // The IER is written while the latch is deselected; a latch found
    // selected is selected again last.
    uart_out(lcr_register, uint8_t(saved_lcr & dlab_cleared));
    uart_out(mcr_register, saved_mcr);
    uart_out(ier_register, saved_ier);
    if (saved_lcr & dlab) uart_out(lcr_register, saved_lcr);
    port_out(pic_mask, uint8_t((port_in(pic_mask) & ~mask_bit) | (saved_pic_mask & mask_bit)));
    uart_out(iir_fcr, fifo_off);
    enable_interrupts();
    saved_vector = {};
    port_installed = false;
}

bool local_only() { return port_number == 0; }

bool carrier_present() { return uart_in(msr_register) & msr_carrier; }

bool serial_char_waiting() {
    kick_port();
    return receive_ring.count > 0;
}

// The line editor calls this once serial_char_waiting has found a byte. A
// Ctrl-K taken by the kick here (while output is queued) may have flushed
// that byte away: then nothing is given (0, as a NUL the editor does not
// wait on), and the editor's next pass looks at the time limit, the local
// keys and the line again rather than this waiting for the caller alone.
uint8_t serial_read() {
    if (port_number == 0) return abort_marker;
    if (serial_char_waiting()) {
        disable_interrupts();
        uint8_t byte = take_byte(receive_ring);
        enable_interrupts();
        return byte;
    }
    if (!carrier_present() || hangup_requested()) {
        xoff_hold = false;
        kick_port();
        return abort_marker;
    }
    return 0;
}

void serial_write(std::string_view text) {
    if (port_number == 0) return;
    text = cut_text(text, text_max);
    if (transmit_ring.count > transmit_wait_above) wait_transmit_low();
    for (char c : text) {
        // A full ring waits for room: bytes not yet sent are never overwritten.
        if (transmit_ring.count >= ring_size) wait_transmit_low();
        disable_interrupts();
        if (transmit_ring.count < ring_size) put_byte(transmit_ring, uint8_t(c));
        enable_interrupts();
    }
    kick_port();
}

void wait_transmit_low() { wait_transmit_at_most(transmit_low); }

void wait_transmit_empty() {
    enable_interrupts();
    wait_transmit_at_most(0);
}

void kick_port() {
    if (transmit_ring.count == 0 || port_number == 0) return;
    disable_interrupts();
    on_receive();
    on_transmit();
    enable_interrupts();
}

void flush_door() {
    empty_ring(receive_ring);
    empty_ring(transmit_ring);
    mark_output_flushed();
    type_ahead.clear();
}

void serial_isr() {
    uint16_t base = base_address;
    uint8_t v = uart_in_at(base, iir_fcr);
    // A UART that never reports "nothing pending" (none answers at the base
    // address, and IIR reads 0) must not hold the routine for ever: after
    // the passes that a full FIFO and the other conditions need, many times
    // over, the routine ends without reading IIR again (a read would take a
    // THR-empty condition with it), so that what is still pending comes again.
    for (int pass = 1; !(v & iir_none_pending); ++pass) {
        switch (v & iir_identification) {
            [[likely]] case iir_transmit_empty: transmit_step(base); break;
            case iir_received: on_receive(); break;
            case iir_modem_status: uart_in(msr_register); break;
            case iir_line_status: on_receive(); break;  // its LSR read clears the condition
        }
        if (pass == isr_most_passes) break;
        v = uart_in_at(base, iir_fcr);
    }
    port_out(pic_command, end_of_interrupt);
}

void on_receive() {
    uint8_t s = uart_in(lsr_register);
    if (s & lsr_line_errors) {
        uart_in(rbr_thr);
        return;
    }
    if (!(s & lsr_byte_ready)) return;
    uint8_t c = uart_in(rbr_thr);
    if (xoff_hold) {
        xoff_hold = false;  // the byte that ends the hold is dropped, whatever it is
        kick_port();
        return;
    }
    if (c == xoff) {
        xoff_hold = true;
        return;
    }
    if (c == ctrl_k) {
        flush_door();
        return;
    }
    if (c == abort_marker) return;
    if (receive_ring.count >= ring_size) return;
    put_byte(receive_ring, c);
}

void on_transmit() { transmit_step(base_address); }

void clear_serial_rings() {
    std::memset(&receive_ring, 0, sizeof receive_ring);
    std::memset(&transmit_ring, 0, sizeof transmit_ring);
}

int16_t transmit_queued() { return transmit_ring.count; }

int16_t receive_queued() { return receive_ring.count; }

void reset_serial_port() {
    port_number = 0;
    clear_serial_rings();
    base_address = never_set_up;
    irq = never_set_up;
    vector_number = 0;
    mask_bit = 0;
    saved_vector = {};
    port_installed = false;
    saved_lcr = saved_mcr = saved_ier = saved_pic_mask = 0;
    xoff_hold = false;
    transmit_busy = false;
    hangup_seen_ms = -1;
    output_given_up = false;
}
