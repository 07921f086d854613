// Interrupt flag, vector table, software interrupt dispatch, interrupt points.
#include "platform/interrupts.h"

namespace {

// Far pointers kept in the vector table stand for C++ functions: routine_address gives a function
// a slot and an address, and routine_at turns that address back. Software interrupts bypass the
// table and go straight to services by number. interrupt_point runs the installed poll whatever
// the flag says.
bool interrupt_flag = true;                  // IF: set means maskable interrupts are taken
interrupt_service services[256] = {};        // what answers each software interrupt
hardware_poll hardware = nullptr;            // what an interrupt point runs

constexpr uint16_t routine_segment = 0xF000;  // model routines live in the "ROM"
constexpr uint16_t routine_base = 0x1000;     // first routine's offset
constexpr uint16_t routine_stride = 0x10;
constexpr int max_routines = 64;
interrupt_routine routines[max_routines] = {};  // routine i is at F000:(base + i * stride)
int routine_count = 0;

constexpr far_pointer default_handler = {0xF000, 0xFF53};  // the BIOS's bare IRET

}  // namespace

void disable_interrupts() { interrupt_flag = false; }

void enable_interrupts() {
    interrupt_flag = true;
    interrupt_point();
}

bool interrupts_enabled() { return interrupt_flag; }

far_pointer routine_address(interrupt_routine routine) {
    // A routine seen before gets its old address again, so repeated calls use one slot.
    for (int i = 0; i < routine_count; ++i)
        if (routines[i] == routine) return {routine_segment, uint16_t(routine_base + i * routine_stride)};
    // Once the slots are full, a new routine gets an address that routine_at resolves to null.
    if (routine_count == max_routines) return default_handler;
    routines[routine_count] = routine;
    return {routine_segment, uint16_t(routine_base + routine_count++ * routine_stride)};
}

interrupt_routine routine_at(far_pointer address) {
    if (address.segment != routine_segment || address.offset < routine_base) return nullptr;
    // The check above keeps this from wrapping. Offset 0x1020 gives delta 0x20 and index 2, while
    // 0x1024 is refused as inside a slot.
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
    // Vector 0x0C has its offset word at 0x30 and its segment word at 0x32.
    uint16_t at = uint16_t(number * 4);
    poke_word(vector_table_segment, at, address.offset);
    poke_word(vector_table_segment, uint16_t(at + 2), address.segment);
}

void software_interrupt(uint8_t number, registers& regs) {
    // The poll runs before the service is looked up and sees none of its effects.
    interrupt_point();
    if (services[number]) services[number](regs);
}

void install_service(uint8_t number, interrupt_service service) { services[number] = service; }

void interrupt_point() {
    if (hardware) hardware();
}

void set_hardware_poll(hardware_poll poll) { hardware = poll; }

void reset_interrupts() {
    interrupt_flag = true;
    // The counter is an int because a uint8_t would wrap before 256. Routine slots stay, so
    // addresses already handed out remain valid.
    for (int n = 0; n < 256; ++n) write_vector(uint8_t(n), default_handler);
}
