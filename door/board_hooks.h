// The hooks the door gives a board: a board's build may fill them (its own
// board_hooks.cpp in place of this one) to veto or record what the caller
// does. The door's own build allows every action and records none.
#pragma once

#include <cstdint>

// Asked before the caller's action is carried out ('T' before a member is
// viewed); false vetoes it, and the member's "Action? " prompt comes again.
bool allow_action(uint8_t letter);
// Told of what the caller is about to do ('V' before each member's
// "Action? " prompt); nothing is asked back.
void note_action(uint8_t letter);
