// The 8259 model: three registers and the rules that choose between them.
#include "platform/machine/pic_8259.h"

#include <bit>

namespace {

uint8_t mask_register = pic_start_mask;  // IMR: bit n set holds IRQ n back
uint8_t request_register = 0;            // IRR: lines the devices raise
uint8_t in_service_register = 0;         // ISR: IRQs taken and not yet ended
bool read_in_service = false;            // OCW3's choice for reads of port 20h

constexpr uint8_t icw1_bit = 0x10;             // a write to 20h with this bit starts initialisation
constexpr uint8_t ocw3_bit = 0x08;             // set in OCW3, clear in OCW2
constexpr uint8_t ocw3_read_mask = 0x03;
constexpr uint8_t ocw3_read_irr = 0x02;
constexpr uint8_t ocw3_read_isr = 0x03;
constexpr uint8_t ocw2_command_mask = 0xE0;
constexpr uint8_t ocw2_non_specific_eoi = 0x20;
constexpr uint8_t ocw2_specific_eoi = 0x60;
constexpr uint8_t ocw2_level_mask = 0x07;

uint8_t bit(int irq) { return uint8_t(1u << irq); }

// The highest priority is the lowest number: its bit is the lowest set.
void end_highest_in_service() { in_service_register = uint8_t(in_service_register & (in_service_register - 1)); }

// The lowest IRQ whose bit is set, pic_lines when none is.
int lowest_line(uint8_t lines) { return lines ? std::countr_zero(lines) : pic_lines; }

}  // namespace

uint8_t pic_read_command() { return read_in_service ? in_service_register : request_register; }

void pic_write_command(uint8_t value) {
    if (value & icw1_bit) return;
    if (value & ocw3_bit) {
        uint8_t read = value & ocw3_read_mask;
        if (read == ocw3_read_irr) read_in_service = false;
        if (read == ocw3_read_isr) read_in_service = true;
        return;
    }
    uint8_t command = value & ocw2_command_mask;
    if (command == ocw2_non_specific_eoi) end_highest_in_service();
    if (command == ocw2_specific_eoi)
        in_service_register = uint8_t(in_service_register & ~bit(value & ocw2_level_mask));
}

uint8_t pic_read_mask() { return mask_register; }
void pic_write_mask(uint8_t value) { mask_register = value; }

void pic_set_requests(uint8_t lines) { request_register = lines; }
uint8_t pic_read_requests() { return request_register; }

// An IRQ in service holds back itself and everything below it.
int pic_next_request() {
    int next = lowest_line(uint8_t(request_register & ~mask_register));
    return next < lowest_line(in_service_register) ? next : -1;
}

void pic_acknowledge(int irq) {
    if (irq >= 0 && irq < pic_lines) in_service_register = uint8_t(in_service_register | bit(irq));
}

void reset_pic() {
    mask_register = pic_start_mask;
    request_register = 0;
    in_service_register = 0;
    read_in_service = false;
}
