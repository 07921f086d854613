// The source tree's include graph: no module (a header and the source of the
// same name) reaches itself through its includes, no program folder reaches
// itself through the folders it includes, and the program's folders reach
// the PC model only through its interfaces, nothing of platform/host/, not
// even through the model's own headers (the one header of direct host
// services stands above it). Within the platform, no folder reaches itself
// through the folders it includes, and the host's back ends include nothing
// of the PC they serve: the wiring binds each device to its back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> program_folders = {"viewer", "archive", "decode", "text", "door", "console", "system"};

// Module name (path from the root without the extension) to the modules its
// header and source include.
using include_graph = std::map<std::string, std::set<std::string>>;

std::vector<std::string> quoted_includes(const fs::path& file) {
    std::vector<std::string> names;
    std::ifstream in(file);
    const std::string opening = "#include \"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(opening, 0) != 0) continue;
        size_t end = line.find('"', opening.size());
        if (end != std::string::npos) names.push_back(line.substr(opening.size(), end - opening.size()));
    }
    return names;
}

std::string module_of(const std::string& path) { return path.substr(0, path.rfind('.')); }

include_graph read_graph(const fs::path& root) {
    include_graph graph;
    std::vector<std::string> folders = program_folders;
    folders.push_back("platform");
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            std::string module = module_of(fs::relative(entry.path(), root).generic_string());
            auto& edges = graph[module];
            for (const std::string& name : quoted_includes(entry.path()))
                if (module_of(name) != module) edges.insert(module_of(name));
        }
    }
    return graph;
}

// The first module found on a cycle, as the path that closes it; empty when
// there is none.
std::vector<std::string> find_cycle(const include_graph& graph) {
    enum class mark { unseen, open, done };
    std::map<std::string, mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    auto visit = [&](auto& self, const std::string& module) -> bool {
        marks[module] = mark::open;
        path.push_back(module);
        auto found = graph.find(module);
        if (found != graph.end()) {
            for (const std::string& next : found->second) {
                if (marks[next] == mark::open) {
                    cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (marks[next] == mark::unseen && self(self, next)) return true;
            }
        }
        path.pop_back();
        marks[module] = mark::done;
        return false;
    };
    for (const auto& [module, edges] : graph)
        if (marks[module] == mark::unseen && visit(visit, module)) return cycle;
    return {};
}

std::string joined(const std::vector<std::string>& modules) {
    std::string text;
    for (const std::string& m : modules) text += (text.empty() ? "" : " -> ") + m;
    return text;
}

TEST(IncludeGraph, NoModuleIncludesItself) {
    include_graph graph = read_graph(VOSKO_SOURCE_DIR);
    ASSERT_GT(graph.size(), 50u) << "the tree was not found at " << VOSKO_SOURCE_DIR;
    EXPECT_EQ(joined(find_cycle(graph)), "");
}

// The program's folders as layers: a folder's modules include those of the
// folders below it, never of one above.
TEST(IncludeGraph, NoProgramFolderIncludesItself) {
    include_graph folders;
    auto folder_of = [](const std::string& module) { return module.substr(0, module.find('/')); };
    auto in_program = [](const std::string& folder) {
        return std::find(program_folders.begin(), program_folders.end(), folder) != program_folders.end();
    };
    for (const auto& [module, edges] : read_graph(VOSKO_SOURCE_DIR)) {
        std::string from = folder_of(module);
        if (!in_program(from)) continue;
        auto& reached = folders[from];
        for (const std::string& next : edges)
            if (in_program(folder_of(next)) && folder_of(next) != from) reached.insert(folder_of(next));
    }
    EXPECT_EQ(joined(find_cycle(folders)), "");
}

// The check itself, on small graphs: a cycle of any length is found, and a
// graph where two modules share a third is not one.
TEST(IncludeGraph, CyclesAreFound) {
    struct {
        include_graph graph;
        std::string cycle;
    } cases[] = {
        {{{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, ""},
        {{{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}}, ""},
        {{{"a", {"b"}}, {"b", {"a"}}}, "a -> b -> a"},
        {{{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}}, "b -> c -> d -> b"},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(find_cycle(c.graph)), c.cycle);
}

// The headers a file reaches through its includes and theirs, each with the
// chain of includes that reaches it.
std::map<std::string, std::string> reached_headers(const fs::path& root, const fs::path& file) {
    std::map<std::string, std::string> chains;
    std::deque<std::string> next;
    auto reach = [&](const fs::path& from, const std::string& chain) {
        for (const std::string& name : quoted_includes(from)) {
            if (chains.count(name) || !fs::exists(root / name)) continue;
            chains[name] = chain + " -> " + name;
            next.push_back(name);
        }
    };
    reach(file, fs::relative(file, root).generic_string());
    while (!next.empty()) {
        std::string header = next.front();
        next.pop_front();
        reach(root / header, chains[header]);
    }
    return chains;
}

// Not only the program's own includes: an inline path of the PC model's
// that pulled a host header into the program would show here too.
TEST(IncludeGraph, TheProgramReachesTheHostOnlyThroughItsOneHeader) {
    fs::path root = VOSKO_SOURCE_DIR;
    std::vector<std::string> reached;
    for (const std::string& folder : program_folders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            for (const auto& [header, chain] : reached_headers(root, entry.path()))
                if (header.rfind("platform/host/", 0) == 0) reached.push_back(chain);
        }
    }
    EXPECT_EQ(reached, std::vector<std::string>{});
}

// The folder of a platform module: platform/ itself or the sub-folder.
std::string platform_folder_of(const std::string& module) { return module.substr(0, module.rfind('/')); }

// platform/ and its sub-folders as layers: the wiring above the devices and
// the firmware, they above the host's back ends, and the neutral headers
// (platform/shared/, platform/host_services.h) below everything.
TEST(IncludeGraph, NoPlatformFolderIncludesItself) {
    include_graph folders;
    auto in_platform = [](const std::string& module) { return module.rfind("platform/", 0) == 0; };
    for (const auto& [module, edges] : read_graph(VOSKO_SOURCE_DIR)) {
        if (!in_platform(module)) continue;
        std::string from = platform_folder_of(module);
        auto& reached = folders[from];
        for (const std::string& next : edges)
            if (in_platform(next) && platform_folder_of(next) != from) reached.insert(platform_folder_of(next));
    }
    ASSERT_GE(folders.size(), 5u) << "platform/ and its sub-folders were not found";
    EXPECT_EQ(joined(find_cycle(folders)), "");
}

// The host's back ends serve the PC through narrow interfaces that the
// wiring defines (the keys that arrive, the cells to draw, the line's
// wake-up): none of them includes the machine, the BIOS or DOS.
TEST(IncludeGraph, TheHostBackEndsIncludeNothingOfThePc) {
    fs::path root = VOSKO_SOURCE_DIR;
    std::vector<std::string> reached;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "platform/host")) {
        ++files;
        std::string file = fs::relative(entry.path(), root).generic_string();
        for (const std::string& name : quoted_includes(entry.path()))
            for (const char* pc : {"platform/machine/", "platform/bios/", "platform/dos/"})
                if (name.rfind(pc, 0) == 0) reached.push_back(file + ": " + name);
    }
    ASSERT_GT(files, 20);
    EXPECT_EQ(reached, std::vector<std::string>{});
}

}  // namespace
