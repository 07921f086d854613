// Descriptors 0, 1 and 2 as the program finds them. One that is closed at
// start-up is held with /dev/null opened read-only, so that no later open
// (the caller's line, an archive) takes its number and is then read as the
// keyboard or written as the screen; a write to it still fails as one to a
// closed descriptor does (EBADF).
#pragma once

void hold_standard_descriptors();
// The descriptor (0, 1 or 2) was closed when the program found it.
bool standard_descriptor_was_closed(int fd);
