// Start-up notices and the drop file's time limit, held until the program takes them.
#include "platform/host/host_start_notes.h"

#include <deque>

namespace {

std::deque<std::string> notices;  // not yet taken, oldest first
bool limit_given = false;         // a time limit came from the host
int16_t limit_minutes = 0;        // that limit

}  // namespace

void add_start_notice(std::string_view text) { notices.emplace_back(text); }

bool take_start_notice(std::string& text) {
    if (notices.empty()) return false;
    text = std::move(notices.front());
    notices.pop_front();
    log_for_sysop(text);
    return true;
}

std::string shown_value(std::string_view value, size_t max) {
    std::string shown;
    for (char c : value.substr(0, max)) shown += (uint8_t(c) < 32 || c == 127) ? '?' : c;
    if (value.size() > max) shown += "...";
    return shown;
}

void set_host_time_limit(int16_t minutes) {
    limit_given = true;
    limit_minutes = minutes;
}

bool host_time_limit(int16_t& minutes) {
    if (limit_given) minutes = limit_minutes;
    return limit_given;
}

void reset_start_notes() {
    notices.clear();
    limit_given = false;
    limit_minutes = 0;
}
