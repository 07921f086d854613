// A member's name as the listing and the member line show it. The name comes
// from the archive, which anyone may have made: its bytes below 32, and 127,
// are shown as '?', so that a name cannot move the cursor, clear the screen,
// set a window title or fake a prompt on the caller's terminal or the local
// one. Bytes 128 to 255 stay (code page 437 glyphs). Matching and the
// extension check use the name as stored.
#pragma once

#include "system/counted_string.h"

text12 shown_member_name(const text12& name);
