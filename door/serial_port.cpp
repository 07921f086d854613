// Interim serial driver: no port is ever opened, every run stays local.
#include "door/serial_port.h"

#include "door/door_state.h"

int16_t port_number = 0;

void open_port(int16_t) {}
void close_port() {}
bool local_only() { return port_number == 0; }
bool carrier_present() { return false; }
bool serial_char_waiting() { return false; }
uint8_t serial_read() { return abort_marker; }
void serial_write(std::string_view) {}
void wait_transmit_low() {}
void wait_transmit_empty() {}
void kick_port() {}
void flush_door() {
    line_counter = counter_flushed;
    type_ahead.clear();
}
void serial_isr() {}
void on_receive() {}
void on_transmit() {}
void clear_serial_rings() {}
void reset_serial_port() { port_number = 0; }
