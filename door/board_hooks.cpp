// The board hooks as the door's own build fills them: no board vetoes or
// records anything.
#include "door/board_hooks.h"

bool allow_action(uint8_t) { return true; }

void note_action(uint8_t) {}
