// The local keyboard over the keyboard BIOS. An extended key (character code
// 0) reads as 0 on one call and as its scan code on the next.
#pragma once

#include <cstdint>

bool key_pressed();
uint8_t read_key();

void reset_local_keyboard();
