// The board recipes: every example file the package installs
// (packaging/examples/) is shown whole in the README, as an indented block,
// and in the manual page, as a no-fill block, so that a recipe fixed in one
// place cannot stay wrong in another; and each names the program where the
// package puts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = VOSKO_SOURCE_DIR;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The README's indented block of these lines: four blanks before each line
// that is not empty, a blank line before it and a blank line or the end after.
bool readme_shows(const std::string& readme, const std::vector<std::string>& lines) {
    std::string block = "\n\n";
    for (const std::string& line : lines) block += (line.empty() ? "" : "    " + line) + "\n";
    size_t at = readme.find(block);
    return at != std::string::npos && (at + block.size() == readme.size() || readme[at + block.size()] == '\n');
}

// The manual page's .nf to .fi blocks, as the reader sees them: \- is a
// minus, \e a backslash, and a line's leading \& is nothing.
std::vector<std::vector<std::string>> manual_blocks(const std::string& page) {
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    for (std::string line : lines_of(page)) {
        if (line == ".nf") {
            inside = true;
            blocks.emplace_back();
            continue;
        }
        if (line == ".fi") inside = false;
        if (!inside) continue;
        if (line.rfind("\\&", 0) == 0) line.erase(0, 2);
        std::string shown;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
                shown += line[i + 1] == '-' ? '-' : '\\';
                ++i;
            } else {
                shown += line[i];
            }
        }
        blocks.back().push_back(shown);
    }
    return blocks;
}

TEST(BoardRecipes, EveryExampleFileIsTheReadmesAndTheManualPagesRecipe) {
    const std::string readme = read_text(source_dir / "README.md");
    const auto blocks = manual_blocks(read_text(source_dir / "vosko.1"));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(source_dir / "packaging/examples")) {
        std::string name = entry.path().filename().string();
        names.insert(name);
        std::vector<std::string> lines = lines_of(read_text(entry.path()));
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_TRUE(readme_shows(readme, lines)) << name << " is not shown whole in README.md";
        bool in_manual = false;
        for (const auto& block : blocks) in_manual = in_manual || block == lines;
        EXPECT_TRUE(in_manual) << name << " is not shown whole in vosko.1";
        // The package's program, never a copy in /usr/local/bin.
        EXPECT_FALSE(std::regex_search(read_text(entry.path()), std::regex("/local/bin/vosko(\\s|$)"))) << name;
    }
    for (const char* name : {"vosko.socket", "vosko@.service", "vosko.xinetd", "inetd.conf", "vosko-login", "door32.sys"})
        EXPECT_EQ(names.count(name), 1u) << name << " is missing from packaging/examples";
}

}  // namespace
