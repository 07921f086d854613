// Finding and running the peer tools.
#include "tests/support/peer_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "tests/support/run_program.h"

// Walks the directories of PATH from left to right, takes the first in which the name is
// executable, and runs it from there, keeping only what it printed. With PATH unset, /usr/bin and
// then /bin are searched.
std::string peer_tool_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        // The last directory has no colon after it, so the empty view ends the loop.
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return "";
}

std::string run_peer_tool(const std::string& name, const std::vector<std::string>& args, const std::string& folder) {
    std::string program = peer_tool_path(name);
    if (program.empty()) return "";
    return run_program(program, args, "", {}, folder).output;
}
