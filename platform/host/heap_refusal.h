// The heap's refusals. The program uses no exceptions: the replaceable
// operator new (heap_refusal.cpp) never throws, and a refusal is the fatal
// memory failure from the program's first static initializer on: its
// message, then exit 99 through the program's end, so that the terminal,
// the line and the port are put back. The message goes to standard error
// unless that may be the caller's line (a line named by VOSKO_LINE that is
// not yet wired, or standard error found to be it); a second refusal while
// the first is reported puts the terminal and the line back as a crash does
// and ends the process at once with exit 99 alone.
// new(std::nothrow) still gives a null pointer.
#pragma once
