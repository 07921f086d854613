// Copies between host buffers and the model's memory for DOS requests that
// read or write through a far pointer. Addresses wrap at one mebibyte, as the
// linear address does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine/memory.h"

// The longest name a DOS request takes from model memory.
constexpr size_t dos_name_max = 128;

void copy_to_model(far_pointer to, const uint8_t* from, size_t count);
void copy_from_model(uint8_t* to, far_pointer from, size_t count);

// The zero-terminated text at the address, at most max_chars characters.
std::string model_zero_text(far_pointer at, size_t max_chars);
