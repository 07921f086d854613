// The UART's register map as the chip defines it: the offsets from the base
// address and the bits of LCR, MCR, LSR and MSR that more than the register
// model reads (the line device marks received errors with the LSR bits).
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
