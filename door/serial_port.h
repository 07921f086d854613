// The serial port driver: an 8250/16450/16550 UART behind the master 8259,
// driven directly, with a receive ring and a transmit ring of 300 bytes each,
// filled and drained by the interrupt service routine.
#pragma once

#include <cstdint>
#include <string_view>

// The open port, 1 to 8; 0 means local use only (option -P).
extern int16_t port_number;

void open_port(int16_t n);   // opens port n when carrier is present; else local
void close_port();           // drains the transmit ring, restores what was changed
bool local_only();           // port_number is 0
bool carrier_present();      // MSR bit 7
bool serial_char_waiting();  // kick_port, then whether a received byte waits
uint8_t serial_read();       // next received byte; 0 when a flush took it; 227 when the carrier is lost
void serial_write(std::string_view text);  // queues every character, starts sending
void wait_transmit_low();    // until at most 100 bytes wait to be sent
void wait_transmit_empty();  // until the transmit ring is empty
void kick_port();            // one receive and one transmit step, interrupts off
void flush_door();           // the Ctrl-K flush: both rings, counter 9000, type-ahead
void serial_isr();           // the interrupt service routine
void on_receive();
void on_transmit();

// Rings zeroed (every field and byte), as door_start needs.
void clear_serial_rings();

// Bytes waiting in the transmit ring and in the receive ring (tests).
int16_t transmit_queued();
int16_t receive_queued();

void reset_serial_port();
