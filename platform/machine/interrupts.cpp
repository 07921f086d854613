// Interrupt flag, vector table, software interrupt dispatch, interrupt points.
#include "platform/machine/interrupts.h"

bool interrupt_flag = true;
bool hardware_claimed = false;
bool hardware_routine_running = false;

namespace {

// With no look due the countdown is armed this far: the model, once it runs,
// arms its own.
constexpr int32_t points_when_idle = 1 << 30;

}  // namespace

int32_t hardware_points_left = points_when_idle;
int32_t hardware_points_banked = 0;

namespace {

interrupt_service services[256] = {};        // what answers each software interrupt
hardware_poll hardware = nullptr;            // what a look of the hardware model runs

constexpr uint16_t routine_segment = 0xF000;  // model routines live in the "ROM"
constexpr uint16_t routine_base = 0x1000;     // first routine's offset
constexpr uint16_t routine_stride = 0x10;
constexpr int max_routines = 64;
interrupt_routine routines[max_routines] = {};  // routine i is at F000:(base + i * stride)
int routine_count = 0;

constexpr far_pointer default_handler = {0xF000, 0xFF53};  // the BIOS's bare IRET

}  // namespace

far_pointer routine_address(interrupt_routine routine) {
    for (int i = 0; i < routine_count; ++i)
        if (routines[i] == routine) return {routine_segment, uint16_t(routine_base + i * routine_stride)};
    if (routine_count == max_routines) return default_handler;
    routines[routine_count] = routine;
    return {routine_segment, uint16_t(routine_base + routine_count++ * routine_stride)};
}

interrupt_routine routine_at(far_pointer address) {
    if (address.segment != routine_segment || address.offset < routine_base) return nullptr;
    uint16_t delta = uint16_t(address.offset - routine_base);
    if (delta % routine_stride != 0) return nullptr;
    int index = delta / routine_stride;
    return index < routine_count ? routines[index] : nullptr;
}

far_pointer read_vector(uint8_t number) {
    uint16_t at = uint16_t(number * 4);
    return {peek_word(vector_table_segment, uint16_t(at + 2)), peek_word(vector_table_segment, at)};
}

void write_vector(uint8_t number, far_pointer address) {
    uint16_t at = uint16_t(number * 4);
    poke_word(vector_table_segment, at, address.offset);
    poke_word(vector_table_segment, uint16_t(at + 2), address.segment);
    claim_interrupt_point();  // a routine now in a vector may have a request to take
}

void software_interrupt(uint8_t number, registers& regs) {
    interrupt_point();
    if (services[number]) services[number](regs);
}

void install_service(uint8_t number, interrupt_service service) { services[number] = service; }

// The claim is dropped before the look, with the countdown it set aside
// back in place less this point, so that what the look (or a routine it
// delivers) changes claims the next point again; a countdown that ran out
// and that the model did not arm again is armed far off.
void run_hardware_poll() {
    if (hardware_claimed) {
        hardware_claimed = false;
        hardware_points_left += hardware_points_banked + 1;
    }
    if (hardware) hardware();
    if (hardware_points_left < 0 && !hardware_claimed) hardware_points_left = points_when_idle;
}

void set_hardware_poll(hardware_poll poll) {
    hardware = poll;
    claim_interrupt_point();
}

void reset_interrupts() {
    interrupt_flag = true;
    hardware_claimed = false;
    hardware_points_left = points_when_idle;
    for (int n = 0; n < 256; ++n) write_vector(uint8_t(n), default_handler);
}
