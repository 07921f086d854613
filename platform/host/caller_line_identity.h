// Whether a host object is the caller's line. Defined with the host line
// (host_line.cpp), which knows what the setting names; declared apart for
// what keeps off the line without using it, standard error among them, whose
// notices the line's own start-up gives.
#pragma once

#include "platform/host/host_identity.h"

// The object is what the setting names as the caller's line (its socket,
// pipe or tty device), whether or not the line could be wired: the local
// console and standard error keep off it.
bool is_caller_line(const host_identity& id);
// The setting has been taken since the line was last forgotten: until then
// nothing is known of what it names.
bool caller_line_named();
