// The multitaskers' calls as the door makes them and the model answers them:
// DESQview's on interrupt 15h (AX 1022h asks for the version, BX 0 after it
// meaning none; AX 1000h gives up the rest of the time slice), and the
// status-call multitasker's give-time call on interrupt FEh (AX 0001h),
// which interrupt 21h function E4h finds.
#pragma once

#include <cstdint>

constexpr uint8_t system_services_interrupt = 0x15;
constexpr uint16_t desqview_version_call = 0x1022;
constexpr uint16_t desqview_give_up_call = 0x1000;
constexpr uint8_t give_time_interrupt = 0xFE;
constexpr uint16_t give_time_call = 0x0001;
constexpr uint16_t status_call = 0xE400;  // AH E4h; AL 1 or 2 back: the multitasker is there
