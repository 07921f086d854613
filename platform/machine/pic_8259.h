// The master 8259 interrupt controller at ports 20h and 21h: the mask
// register, the request and in-service registers, end of interrupt, and the
// choice of the request the processor takes next.
#pragma once

#include <cstdint>

constexpr uint16_t pic_command_port = 0x20;
constexpr uint16_t pic_data_port = 0x21;
constexpr uint8_t pic_lines = 8;
constexpr uint8_t pic_first_vector = 8;   // IRQ n arrives on vector 8 + n
constexpr uint8_t pic_start_mask = 0xB8;  // as the PC's BIOS leaves it: 3, 4, 5, 7 masked

// Port 20h: reads the request register, or the in-service register after
// OCW3 0Bh; writes take OCW2 (20h non-specific, 60h+n specific end of
// interrupt) and OCW3. Initialisation words are ignored.
uint8_t pic_read_command();
void pic_write_command(uint8_t value);
// Port 21h: the mask register (bit n set masks IRQ n).
uint8_t pic_read_mask();
void pic_write_mask(uint8_t value);

// The request lines now raised (bit n for IRQ n), as the devices drive them.
void pic_set_requests(uint8_t lines);
// The request register as last set.
uint8_t pic_read_requests();
// The IRQ the processor takes next: raised, unmasked, and above every IRQ
// in service (lower numbers first). -1 when there is none.
int pic_next_request();
// The processor takes the IRQ: it is in service until an end of interrupt.
void pic_acknowledge(int irq);

// Mask as the BIOS leaves it, nothing requested or in service.
void reset_pic();
