// The source tree's include graph: no module (a header and the source of the
// same name) reaches itself through its includes, no program folder reaches
// itself through the folders it includes, and the program's folders reach
// the PC model only through its interfaces, nothing of platform/host/, not
// even through the model's own headers (the one header of direct host
// services stands above it). Within the platform, no folder reaches itself
// through the folders it includes, and the host's back ends include nothing
// of the PC they serve: the wiring binds each device to its back end. And
// the README says what the includes do not: every seam (a function one
// module declares and another defines) is in its table, and each folder's
// "calls" are the folders it includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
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

// --- Seams: a function declared in one module and defined in another ---

// A source's text with its comments blanked out, line ends kept.
std::string without_comments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
            if (i < text.size()) out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 2;
            for (; i < end; ++i)
                if (text[i] == '\n') out += '\n';
            --i;
        } else if (text[i] == '"') {
            // A string's text is no code: kept as an empty string.
            out += "\"\"";
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string read_file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The functions a header declares at file scope without defining them:
// statements at brace depth 0 that end in ");" (inline definitions,
// variables and types left out).
std::set<std::string> declared_functions(const std::string& header_text) {
    static const std::regex declaration(
        R"(^(?:\[\[[^\]]*\]\]\s*)*(?:(?:extern|static|constexpr)\s+)*[\w:<>\*&,\s]*?[\s\*&](\w+)\s*\(([^;{}]*)\)\s*(?:noexcept\s*)?$)");
    std::set<std::string> names;
    std::string statement;
    int depth = 0;
    std::istringstream lines(without_comments(header_text));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '#') continue;
        for (char c : line) {
            if (c == '{') ++depth;
            if (depth == 0 && c != '}') statement += c;
            if (c == '}') --depth;
            if (depth == 0 && (c == ';' || c == '}')) {
                std::string text = statement;
                statement.clear();
                if (c != ';' || text.find('=') < text.find('(')) continue;
                text.pop_back();
                std::smatch found;
                std::string trimmed = std::regex_replace(text, std::regex(R"(^\s+|\s+$)"), "");
                bool skipped = trimmed.rfind("using", 0) == 0 || trimmed.rfind("typedef", 0) == 0 ||
                               trimmed.rfind("inline", 0) == 0 || trimmed.rfind("struct", 0) == 0 ||
                               trimmed.rfind("enum", 0) == 0;
                if (!skipped && std::regex_match(trimmed, found, declaration)) names.insert(found[1]);
            }
        }
        statement += ' ';
    }
    return names;
}

// The functions a source defines at file scope outside its anonymous
// namespace: a definition begins at the line's first column.
std::set<std::string> defined_functions(const std::string& source_text) {
    static const std::regex definition(R"((\w+)\s*\([^;]*\)[^;(]*\{)");
    std::set<std::string> names;
    std::vector<std::string> lines;
    std::istringstream in(without_comments(source_text));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    int depth = 0, anonymous_from = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (depth == 0 && line.rfind("namespace {", 0) == 0) anonymous_from = 1;
        bool may_begin = depth == 0 && anonymous_from < 0 && !line.empty() &&
                         (std::isalpha(uint8_t(line[0])) || line[0] == '_' || line[0] == '[');
        for (const char* not_function : {"namespace", "using", "struct", "enum", "class", "constexpr", "static",
                                         "typedef", "template"})
            if (line.rfind(not_function, 0) == 0) may_begin = false;
        if (may_begin) {
            std::string signature = line;
            for (size_t j = i + 1; signature.find_first_of("{;") == std::string::npos && j < lines.size(); ++j)
                signature += " " + lines[j];
            std::smatch found;
            if (signature.find('{') != std::string::npos && signature.find(';') > signature.find('{') &&
                std::regex_search(signature, found, definition))
                names.insert(found[1]);
        }
        for (char c : line) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (anonymous_from >= 0 && depth < anonymous_from) anonymous_from = -1;
    }
    return names;
}

struct seam {
    std::string declared_in, defined_in, function;
    bool operator<(const seam& o) const {
        return std::tie(declared_in, defined_in, function) < std::tie(o.declared_in, o.defined_in, o.function);
    }
};

// Every function a module's header declares that another module's source
// defines.
std::set<seam> seams_of(const fs::path& root) {
    std::map<std::string, std::string> declared;           // function -> header
    std::map<std::string, std::vector<std::string>> defined;  // function -> sources
    std::vector<std::string> folders = program_folders;
    folders.push_back("platform");
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string path = fs::relative(entry.path(), root).generic_string();
            std::string ext = entry.path().extension().string();
            if (ext == ".h")
                for (const std::string& name : declared_functions(read_file_text(entry.path())))
                    declared.emplace(name, path);
            if (ext == ".cpp")
                for (const std::string& name : defined_functions(read_file_text(entry.path())))
                    defined[name].push_back(path);
        }
    }
    std::set<seam> seams;
    for (const auto& [function, header] : declared)
        for (const std::string& source : defined[function])
            if (module_of(source) != module_of(header)) seams.insert({header, source, function});
    return seams;
}

// The README's table of seams: each row names the header, the source and
// the functions between backquotes.
std::set<seam> listed_seams(const fs::path& readme) {
    std::set<seam> listed;
    std::istringstream in(read_file_text(readme));
    bool in_table = false;
    static const std::regex quoted("`([^`]+)`");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("### Seams", 0) == 0) in_table = true;
        else if (in_table && line.rfind("#", 0) == 0) break;
        if (!in_table || line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        if (cells.size() < 3) continue;
        std::smatch header, source;
        if (!std::regex_search(cells[0], header, quoted) || !std::regex_search(cells[1], source, quoted)) continue;
        for (auto it = std::sregex_iterator(cells[2].begin(), cells[2].end(), quoted); it != std::sregex_iterator(); ++it)
            listed.insert({header[1], source[1], (*it)[1]});
    }
    return listed;
}

// Every seam is in the README's table of seams, and every row of it is one:
// a reader finds there each way a module reaches a function that another
// module defines.
TEST(IncludeGraph, EverySeamIsListedInTheReadme) {
    fs::path root = VOSKO_SOURCE_DIR;
    std::set<seam> found = seams_of(root), listed = listed_seams(root / "README.md");
    ASSERT_GT(found.size(), 10u) << "the seams were not found";
    for (const seam& s : found)
        if (!listed.count(s))
            ADD_FAILURE() << "not in the README's seams: " << s.declared_in << " | " << s.defined_in << " | " << s.function;
    for (const seam& s : listed)
        if (!found.count(s))
            ADD_FAILURE() << "in the README's seams, but no seam: " << s.declared_in << " | " << s.defined_in << " | "
                          << s.function;
}

// The readers behind the seams, on small texts: declarations and
// definitions found, inline definitions, variables, types, comments and an
// anonymous namespace's functions left out.
TEST(IncludeGraph, DeclarationsAndDefinitionsAreFound) {
    std::string header =
        "// void in_a_comment();\n#pragma once\nvoid plain();\n[[noreturn]] void ending(int code);\n"
        "int16_t spread(const uint8_t* bytes,\n               int count);\nextern bool flag;\n"
        "inline int quick() { return 1; }\nstruct box {\n    void member();\n};\n"
        "using hook = void (*)(int);\nconstexpr int limit = 3;\nbool with_default(int x = f(2));\n";
    EXPECT_EQ(declared_functions(header), (std::set<std::string>{"plain", "ending", "spread", "with_default"}));
    std::string source =
        "#include \"a.h\"\nnamespace {\nvoid helper() {}\n}  // namespace\nvoid plain() {\n    helper();\n}\n"
        "int16_t spread(const uint8_t* bytes,\n               int count) {\n    return 0;\n}\n"
        "// void commented() {}\nconstexpr int table[] = {1};\nbool flag = false;\n";
    EXPECT_EQ(defined_functions(source), (std::set<std::string>{"plain", "spread"}));
}


// The README's Layout: each folder's "calls" names, between backquotes, the
// folders its modules include (a file named there counts as its folder),
// and no other.
TEST(IncludeGraph, TheLayoutsCallsAreTheIncludes) {
    fs::path root = VOSKO_SOURCE_DIR;
    auto folder_of = [](const std::string& module) {
        size_t slash = module.rfind('/');
        return slash == std::string::npos ? std::string() : module.substr(0, slash);
    };
    std::map<std::string, std::set<std::string>> included;
    for (const auto& [module, edges] : read_graph(root))
        for (const std::string& next : edges)
            if (folder_of(next) != folder_of(module)) included[folder_of(module)].insert(folder_of(next));
    std::istringstream readme(read_file_text(root / "README.md"));
    static const std::regex quoted("`([^`]+)`");
    int rows = 0;
    bool in_layout = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) in_layout = line == "## Layout";
        if (!in_layout || line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        std::smatch folder;
        if (cells.size() < 3 || !std::regex_search(cells[0], folder, quoted)) continue;
        std::string name = folder[1];
        if (name.empty() || name.back() != '/') continue;
        name.pop_back();
        if (!fs::is_directory(root / name) || name == "tests" || name == "packaging") continue;
        std::set<std::string> named;
        for (auto it = std::sregex_iterator(cells[2].begin(), cells[2].end(), quoted); it != std::sregex_iterator(); ++it) {
            std::string token = (*it)[1];
            if (token.back() == '/') named.insert(token.substr(0, token.size() - 1));
            else if (token.find('/') != std::string::npos) named.insert(folder_of(token));
        }
        ++rows;
        EXPECT_EQ(named, included[name]) << "the calls of `" << name << "/`";
    }
    EXPECT_GT(rows, 10) << "the Layout's rows were not found";
}


// The page that follows a byte and a key names only what there is: each
// file and folder it names exists, each name of code it gives is in the
// program's sources.
TEST(IncludeGraph, TheTravelPageNamesWhatThereIs) {
    fs::path root = VOSKO_SOURCE_DIR;
    std::string page = read_file_text(root / "docs/how-bytes-travel.md");
    ASSERT_FALSE(page.empty());
    std::set<std::string> words;  // every identifier of the sources
    std::vector<std::string> files;
    std::vector<std::string> folders = program_folders;
    folders.push_back("platform");
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            files.push_back(entry.path().filename().string());
            std::string text = read_file_text(entry.path());
            for (size_t at = 0; at < text.size();) {
                auto word_char = [&](size_t i) { return std::isalnum(uint8_t(text[i])) || text[i] == '_'; };
                if (!word_char(at)) {
                    ++at;
                    continue;
                }
                size_t end = at;
                while (end < text.size() && word_char(end)) ++end;
                words.insert(text.substr(at, end - at));
                at = end;
            }
        }
    }
    static const std::regex quoted("`([^`]+)`"), identifier("[a-z_][a-z0-9_]*"), separator(",\\s*");
    int names = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), quoted); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[1];
        for (auto part = std::sregex_token_iterator(text.begin(), text.end(), separator, -1);
             part != std::sregex_token_iterator(); ++part) {
            std::string name = *part;
            ++names;
            if (name.find('/') != std::string::npos) {
                EXPECT_TRUE(fs::exists(root / name)) << name;
            } else if (name.ends_with(".cpp") || name.ends_with(".h")) {
                EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
            } else if (std::regex_match(name, identifier)) {
                EXPECT_TRUE(words.count(name)) << name;
            }
        }
    }
    EXPECT_GT(names, 50);
}

}  // namespace
