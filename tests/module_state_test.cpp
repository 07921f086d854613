// Module state as the sources hold it: reset_program starts every program
// module afresh (a module whose reset it missed would carry its state from
// one in-process visit to the next, in tests and fuzz targets), and the
// door state is changed only through door/door_state's functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path root = VOSKO_SOURCE_DIR;
const std::vector<std::string> program_folders = {"viewer", "archive", "decode", "text", "door", "console", "system"};

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string path_in_tree(const fs::path& file) { return fs::relative(file, root).generic_string(); }

// Every .h and .cpp under the folders, by path from the root.
std::map<std::string, std::string> sources_in(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> sources;
    for (const std::string& folder : folders)
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string ext = entry.path().extension().string();
            if (ext == ".h" || ext == ".cpp") sources[path_in_tree(entry.path())] = read_text(entry.path());
        }
    return sources;
}

// The names of the functions `void reset_...()` defined at the start of a
// line (the sources' namespace scope), with the file of each.
std::map<std::string, std::string> resets_defined(const std::map<std::string, std::string>& sources) {
    std::map<std::string, std::string> resets;
    const std::string opening = "void reset_";
    for (const auto& [path, text] : sources) {
        if (!path.ends_with(".cpp")) continue;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(opening, 0) != 0) continue;
            size_t end = line.find("()", opening.size());
            if (end != std::string::npos && line.find('{', end) != std::string::npos)
                resets[line.substr(5, end - 5)] = path;
        }
    }
    return resets;
}

// The reset_...() calls in the body of the function that opens with the
// line given, up to its closing brace at the start of a line.
std::set<std::string> resets_called_in(const std::string& text, const std::string& opening_line) {
    std::set<std::string> called;
    size_t from = text.find(opening_line);
    if (from == std::string::npos) return called;
    size_t to = text.find("\n}", from);
    std::string body = text.substr(from + opening_line.size(), to - from - opening_line.size());
    for (size_t at = body.find("reset_"); at != std::string::npos; at = body.find("reset_", at + 1)) {
        size_t end = body.find("();", at);
        std::string name = body.substr(at, end - at);
        bool plain_name = name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == std::string::npos;
        if (end != std::string::npos && plain_name) called.insert(name);
    }
    return called;
}

TEST(ModuleState, ResetProgramResetsEveryProgramModule) {
    std::map<std::string, std::string> resets = resets_defined(sources_in(program_folders));
    ASSERT_EQ(resets.count("reset_door_state"), 1u) << "the sources were not found at " << root;
    resets.erase("reset_program");
    std::set<std::string> called =
        resets_called_in(read_text(root / "viewer/program_driver.cpp"), "void reset_program() {");
    ASSERT_EQ(called.count("reset_door_state"), 1u) << "reset_program was not found in viewer/program_driver.cpp";
    std::vector<std::string> missed;
    for (const auto& [name, path] : resets)
        if (!called.count(name)) missed.push_back(name + "() of " + path);
    EXPECT_EQ(missed, std::vector<std::string>{}) << "reset_program() must call every module's reset";
}

// The scan itself: definitions at namespace scope are found, calls in the
// body only.
TEST(ModuleState, TheResetScanFindsDefinitionsAndCalls) {
    std::map<std::string, std::string> resets =
        resets_defined({{"a/x.cpp", "void reset_x() { n = 0; }\n    void reset_inner() {\nint reset_count() {\n"},
                        {"a/y.h", "void reset_y();\n"},
                        {"a/z.cpp", "void reset_z() {\n    n = 0;\n}\n"}});
    EXPECT_EQ(resets, (std::map<std::string, std::string>{{"reset_x", "a/x.cpp"}, {"reset_z", "a/z.cpp"}}));
    std::string driver =
        "void reset_program() {\n    reset_x();\n    reset_all_but(1);\n}\n\nvoid f() { reset_z(); }\n";
    EXPECT_EQ(resets_called_in(driver, "void reset_program() {"), std::set<std::string>{"reset_x"});
}

// The flag and the counter are read-only references outside door_state; its
// storage is named nowhere else, and the fixture setters only in tests.
TEST(ModuleState, TheDoorStateChangesOnlyThroughItsFunctions) {
    std::vector<std::string> folders = program_folders;
    for (const char* more : {"platform", "tests", "fuzz", "bench"}) folders.push_back(more);
    std::map<std::string, std::string> sources = sources_in(folders);
    const std::string storage = std::string("door_state_") + "storage";  // so that this file does not name it
    ASSERT_NE(sources["door/door_state.h"].find(storage), std::string::npos)
        << "the sources were not found at " << root;
    std::vector<std::string> naming_storage, fixture_setters;
    for (const auto& [path, text] : sources) {
        if (path.starts_with("door/door_state.")) continue;
        if (text.find(storage) != std::string::npos) naming_storage.push_back(path);
        if (!path.starts_with("tests/") && text.find("_for_fixture(") != std::string::npos)
            fixture_setters.push_back(path);
    }
    EXPECT_EQ(naming_storage, std::vector<std::string>{});
    EXPECT_EQ(fixture_setters, std::vector<std::string>{});
}

}  // namespace
