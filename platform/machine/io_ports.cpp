// The port bus: decodes accesses to the 8259 and the UART, and at every
// interrupt point lets the UART exchange with its line and the 8259 deliver.
#include "platform/machine/io_ports.h"

#include <cstring>

#include "platform/host_services.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "platform/machine/pic_8259.h"
#include "platform/machine/uart_8250.h"

namespace {

bool port_tracing = false;              // tests record the accesses
std::vector<port_access> trace;         // the accesses since start_port_trace
constexpr int max_deliveries = 1000;    // per interrupt point; a routine that never clears its source stops here
constexpr int vector_bytes = 4;
uint8_t seen_vectors[pic_lines * vector_bytes] = {};  // the vectors of IRQ 0 to 7 when last looked at
uint8_t seen_lines = 0;                 // which of them held a routine then

// The IRQ lines whose vectors hold one of the program's routines, found
// again only when the vectors of IRQ 0 to 7 have changed (a routine's
// address is handed out before any vector can hold it).
uint8_t routine_lines() {
    const uint8_t* vectors = far_ptr(vector_table_segment, uint16_t(pic_first_vector * vector_bytes));
    if (std::memcmp(vectors, seen_vectors, sizeof seen_vectors) == 0) return seen_lines;
    std::memcpy(seen_vectors, vectors, sizeof seen_vectors);
    seen_lines = 0;
    for (int irq = 0; irq < pic_lines; ++irq)
        if (routine_at(read_vector(uint8_t(pic_first_vector + irq)))) seen_lines = uint8_t(seen_lines | (1u << irq));
    return seen_lines;
}

// The IRQ lines the UART's request reaches: those whose vectors hold a routine.
uint8_t serial_request_lines() { return uart_interrupt_request() ? routine_lines() : 0; }

void deliver_interrupts() {
    hardware_routine_running = true;
    for (int n = 0; n < max_deliveries; ++n) {
        uint8_t lines = serial_request_lines();
        pic_set_requests(lines);
        if (lines == 0 || !interrupts_enabled()) break;
        int irq = pic_next_request();
        if (irq < 0) break;
        pic_acknowledge(irq);
        interrupt_routine routine = routine_at(read_vector(uint8_t(pic_first_vector + irq)));
        disable_interrupts();
        if (routine) routine();
        enable_interrupts();  // the routine's IRET restores the flag
    }
    hardware_routine_running = false;
}

// A look of the hardware model: the UART exchanges with its line, and while
// the interrupt flag is set and no routine runs, the 8259 delivers. The next
// point is claimed while work remains: the UART's, a request that is raised
// (delivered once the flag is set and the 8259 takes it), or a request
// register that does not yet show the lines as they are.
void bus_poll() {
    // With no line wired the UART answers no port and raises no request.
    if (!line_wired()) return;
    uart_poll();
    if (!hardware_routine_running && interrupts_enabled()) deliver_interrupts();
    if (uart_wants_point() || bus_wants_point()) claim_interrupt_point();
}

}  // namespace

namespace {

constexpr uint32_t beyond_every_port = 0x10000;

}  // namespace

uint32_t uart_ports_from = beyond_every_port;

bool bus_wants_point() { return !hardware_routine_running && (serial_request_lines() != 0 || pic_read_requests() != 0); }

void update_bus_paths() { uart_ports_from = line_wired() && !port_tracing ? expansion_ports : beyond_every_port; }

uint8_t other_port_in(uint16_t port) {
    uint8_t value = 0;
    if (port >= expansion_ports && line_wired()) value = uart_read(port);
    else if (port == pic_command_port) value = pic_read_command();
    else if (port == pic_data_port) value = pic_read_mask();
    if (port_tracing) trace.push_back({false, port, value});
    return value;
}

void other_port_out(uint16_t port, uint8_t value) {
    if (port_tracing) trace.push_back({true, port, value});
    if (port >= expansion_ports && line_wired()) uart_write(port, value);
    else if (port == pic_command_port) pic_write_command(value);
    else if (port == pic_data_port) pic_write_mask(value);
}

void start_serial_hardware() {
    reset_pic();
    reset_uart();
    hardware_routine_running = false;
    update_bus_paths();
    std::memset(seen_vectors, 0, sizeof seen_vectors);  // vectors of 0:0 hold no routine
    seen_lines = 0;
    set_hardware_poll(bus_poll);
}

void start_port_trace() {
    trace.clear();
    port_tracing = true;
    update_bus_paths();
}

std::vector<port_access> take_port_trace() {
    port_tracing = false;
    update_bus_paths();
    return std::move(trace);
}
