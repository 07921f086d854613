// The peer ARC tools (Debian's arc, nomarch and unar) run as black boxes.
#pragma once

#include <string>
#include <vector>

// The tool's path on PATH, or empty when it is not installed.
std::string peer_tool_path(const std::string& name);

// Runs the tool in the folder and returns what it wrote to standard output
// (empty when it is not installed).
std::string run_peer_tool(const std::string& name, const std::vector<std::string>& args, const std::string& folder);
