// The 8250/16450/16550 UART register model, with a host line as its far side:
// RBR/THR, IER, IIR (priorities, FIFO bits while the FIFO is on), FCR, LCR
// with DLAB, MCR (DTR, RTS, OUT2 gating the interrupt line), LSR and MSR.
#pragma once

#include <cstdint>

// Register offsets from the base address.
constexpr uint8_t uart_data = 0;       // RBR / THR; DLL while DLAB is set
constexpr uint8_t uart_ier = 1;        // IER; DLM while DLAB is set
constexpr uint8_t uart_iir_fcr = 2;    // IIR on read, FCR on write
constexpr uint8_t uart_lcr = 3;
constexpr uint8_t uart_mcr = 4;
constexpr uint8_t uart_lsr = 5;
constexpr uint8_t uart_msr = 6;
constexpr uint8_t uart_scratch = 7;
constexpr uint8_t uart_registers = 8;

// Register bits.
constexpr uint8_t lcr_dlab = 0x80;
constexpr uint8_t mcr_dtr = 0x01;
constexpr uint8_t mcr_rts = 0x02;
constexpr uint8_t mcr_out2 = 0x08;
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_overrun = 0x02;
constexpr uint8_t lsr_parity = 0x04;
constexpr uint8_t lsr_framing = 0x08;
constexpr uint8_t lsr_break = 0x10;
constexpr uint8_t lsr_errors = lsr_overrun | lsr_parity | lsr_framing | lsr_break;
constexpr uint8_t lsr_thr_empty = 0x20;
constexpr uint8_t msr_cts = 0x10;
constexpr uint8_t msr_dcd = 0x80;

// A register read or write; reads of RBR, IIR, LSR and MSR have the side
// effects of the chip (taking the byte, clearing THRE, errors, deltas).
uint8_t uart_read(uint8_t reg);
void uart_write(uint8_t reg, uint8_t value);

// Exchanges with the line: received bytes into the receive FIFO while it has
// room, sent bytes on to the line while it takes them, MSR from the line's
// DCD and CTS. Services the host first when that is due.
void uart_poll();
// The exchange with the line has work at the next interrupt point: bytes in
// the transmit FIFO, bytes from the caller and room for them, a change of
// DCD or CTS not yet in MSR, or the host line's own exchange due.
bool uart_wants_point();
// The interrupt output: an enabled condition is pending and OUT2 is set.
bool uart_interrupt_request();
// The program has the port open: OUT2 joins the UART to the 8259 (the open
// sets it; power-on and the close's restore leave it off).
bool uart_port_open();
// Something waits for the program on a port it has set up (OUT2): a byte
// from the caller in the receive FIFO or on the line behind it (with the
// receive interrupt on), or a change of DCD or CTS it has not read in MSR.
bool uart_event_waiting();

// Tests: a UART without FIFO (8250/16450: FCR ignored, one byte deep).
void set_uart_fifo_present(bool present);

// Power-on registers (LCR 8N1, MCR with DTR and RTS as the line has them),
// FIFOs empty, a 16550.
void reset_uart();
