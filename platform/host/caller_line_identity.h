// What the setting VOSKO_LINE names as the caller's line (its socket, pipe
// or tty device), whether or not the line could be wired: the local console
// and standard error keep off it. The host line names it as it takes the
// setting (host_line.cpp); what keeps off the line without using it asks
// here, standard error among them, whose notices the line's own start-up
// gives.
#pragma once

#include "platform/host/host_identity.h"

// The object is what the setting names as the caller's line.
bool is_caller_line(const host_identity& id);
// The setting has been taken since the line was last forgotten: until then
// nothing is known of what it names.
bool caller_line_named();

// The host line takes the setting: what it names follows.
void begin_naming_caller_line();
// The setting names this object (nothing is kept for one that is not known).
void name_caller_line(const host_identity& id);
// Nothing named, the setting not taken.
void forget_caller_line_names();
