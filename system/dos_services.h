// The operating system services the program calls, in one place: interrupt
// 21h through a full register block, and the process environment.
#pragma once

#include <string_view>

#include "platform/machine/registers.h"
#include "system/counted_string.h"

// Loads the registers from the block, invokes interrupt 21h and stores every
// register and the flags back into the block.
void dos_intr(registers& regs);

// The value of an environment variable, or an empty text when it is absent.
text255 environment_value(std::string_view name);
