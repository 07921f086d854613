// The objects the caller's line's setting names.
#include "platform/host/caller_line_identity.h"

namespace {

constexpr int named_max = 2;
host_identity named[named_max];  // what the setting names as the caller's line, wired or not
int named_count = 0;
bool setting_taken = false;      // the host line has taken the setting, wired or not

}  // namespace

bool is_caller_line(const host_identity& id) {
    for (int i = 0; i < named_count; ++i)
        if (same_identity(named[i], id)) return true;
    return false;
}

bool caller_line_named() { return setting_taken; }

void begin_naming_caller_line() { setting_taken = true; }

void name_caller_line(const host_identity& id) {
    if (id.known && named_count < named_max) named[named_count++] = id;
}

void forget_caller_line_names() {
    named_count = 0;
    setting_taken = false;
}
