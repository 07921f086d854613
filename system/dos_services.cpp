// Interrupt 21h with a register block, and the process environment.
#include "system/dos_services.h"

#include <cstdlib>
#include <string>

#include "platform/machine/interrupts.h"

namespace {

constexpr uint8_t dos_interrupt = 0x21;

}  // namespace

void dos_intr(registers& regs) { software_interrupt(dos_interrupt, regs); }

text255 environment_value(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? text255(value) : text255();
}
