// The built program on a real terminal: tmux, with its default settings,
// runs it in a pane, its screen and cursor are read back with capture-pane
// and display, keys go in with send-keys, and stty shows whether the
// terminal's modes came back. After the program the pane's shell writes a
// prompt, which must land below the program's last screen.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/arc_builder.h"

namespace {

const std::string banner = "Vosko:  Merrowin v3.0 of 04-22-90";
const std::string usage = "Usage:  vosko [-Pport] [-Tminutes] [-Llines] [-Mlines] FILE[.arc]";
const std::string prompt = "PROMPT$";            // what the pane's shell writes after the program
const std::string earlier = "EARLIER SHELL LINE";  // and before it
const std::string view_question = "View text files in this archive: (Enter)=yes? ";
constexpr int wait_limit_ms = 8000;

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

struct cursor_place {
    int row = 0, column = 0;  // counted from 1
};

// One tmux server of its own, with no configuration read, and a pane running
// a shell command in a scratch folder; stty's view of the pane before and
// after the program is kept in that folder.
class TerminalRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!exists(VOSKO_BINARY)) GTEST_SKIP() << "the program is not built";
        if (system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/vosko-tmux-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        socket = folder + "/tmux.socket";  // goes with the folder
    }

    void TearDown() override {
        if (socket.empty()) return;
        tmux("kill-server");
        shell_output("rm -rf " + folder);
    }

    std::string tmux(const std::string& arguments) {
        return shell_output("tmux -S " + socket + " -f /dev/null " + arguments + " 2>&1");
    }

    // Starts the pane: a line of the shell, stty -a, the program with the
    // arguments (and the caller's line on standard input and output when line
    // is "stdio"), the shell's prompt, stty -a.
    void start(int columns, int rows, const std::string& arguments, const std::string& line = "") {
        std::string program = VOSKO_BINARY " " + arguments;
        if (line == "stdio") program += " < /dev/null > caller";
        std::ofstream(folder + "/pane.sh") << "cd " << folder << "\necho '" << earlier << "'\nstty -a > before\n"
                                            << program << "\nprintf '" << prompt << " '\nstty -a > after\nsleep 60\n";
        std::string setting = line.empty() ? "-u VOSKO_LINE" : "VOSKO_LINE=" + line;
        tmux("new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " \"env " +
             setting + " sh " + folder + "/pane.sh\"");
    }

    // The pane's rows; with history, the lines scrolled off above them first.
    std::vector<std::string> screen(bool history = false) {
        std::vector<std::string> lines;
        std::stringstream text(tmux(std::string("capture-pane -p -t run") + (history ? " -S -" : "")));
        for (std::string line; std::getline(text, line);) lines.push_back(trimmed(line));
        return lines;
    }

    cursor_place cursor() {
        cursor_place at;
        std::stringstream text(tmux("display-message -p -t run '#{cursor_y} #{cursor_x}'"));
        text >> at.row >> at.column;
        ++at.row;
        ++at.column;
        return at;
    }

    // The pane's row with the cursor, up to the cursor.
    std::string before_cursor() {
        cursor_place at = cursor();
        std::vector<std::string> lines = screen();
        if (at.row < 1 || at.row > int(lines.size())) return "";
        std::string line = lines[size_t(at.row - 1)];
        line.resize(size_t(at.column - 1), ' ');  // the blanks the capture trims
        return line;
    }

    void resize(int columns, int rows) {
        tmux("resize-window -t run -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // Waits until the text stands just before the cursor.
    bool wait_for_cursor_after(const std::string& text) {
        return wait_for_screen([&](const auto&) {
            std::string line = before_cursor();
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }

    // Waits until the check holds for the pane's screen.
    template <typename Check>
    bool wait_for_screen(Check check) {
        for (int waited = 0; waited < wait_limit_ms; waited += 50) {
            if (check(screen())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool wait_for_end() {
        for (int waited = 0; waited < wait_limit_ms; waited += 50) {
            if (exists(folder + "/after")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // stty has written it
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string modes(const std::string& name) { return file_text(folder + "/" + name); }

    std::string folder;
    std::string socket;
};

bool holds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// What a terminal of columns x rows shows of a full screen whose cursor is at
// the given place: the first rows and columns while they hold the cursor,
// else the rows and columns that end at the cursor's row and column.
std::vector<std::string> view_of(const std::vector<std::string>& lines, int columns, int rows, cursor_place at) {
    int top = std::max(1, at.row - rows + 1), left = std::max(1, at.column - columns + 1);
    std::vector<std::string> part;
    for (int row = top; row < top + rows; ++row) {
        std::string line = row <= int(lines.size()) ? lines[size_t(row - 1)] : "";
        part.push_back(trimmed(line.size() >= size_t(left) ? line.substr(size_t(left - 1), size_t(columns)) : ""));
    }
    return part;
}

// A one-member archive in the scratch folder, made byte by byte.
void write_note_archive(const std::string& folder) {
    arc_member note;
    note.name = "NOTE.TXT";
    note.data = "A short note.\r\n";
    write_file(folder + "/NOTE.ARC", arc_entry(note) + arc_end());
}

TEST_F(TerminalRun, NoParametersLeaveBannerAndUsageWithThePromptBelow) {
    start(80, 25, "");
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    ASSERT_EQ(lines.size(), 25u);
    for (int row = 0; row < 20; ++row) EXPECT_EQ(lines[size_t(row)], "") << "row " << row + 1;
    EXPECT_EQ(lines[20], banner);
    EXPECT_EQ(lines[21], usage);
    EXPECT_EQ(lines[22], prompt) << "the shell goes on where the last output left the cursor";
    EXPECT_EQ(lines[23], "");
    EXPECT_EQ(lines[24], "");
    std::vector<std::string> history = screen(true);
    EXPECT_TRUE(holds(std::vector<std::string>(history.begin(), history.end() - 25), earlier))
        << "the shell's lines before the program are scrolled back, not wiped";
    EXPECT_EQ(modes("after"), modes("before"));
}

TEST_F(TerminalRun, ShortNarrowTerminalKeepsTheLastRowsAndThePrompt) {
    start(40, 22, "");
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    ASSERT_EQ(lines.size(), 22u);
    // Rows 2 to 23 of the screen: the cursor's row 23 is the terminal's last.
    EXPECT_EQ(lines[19], banner);
    EXPECT_EQ(lines[20], usage.substr(0, 40));
    EXPECT_EQ(lines[21], prompt);
    EXPECT_EQ(modes("after"), modes("before"));
}

TEST_F(TerminalRun, CallerOnStdioLeavesTheLocalScreenOnTheTerminal) {
    start(80, 25, "", "stdio");
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    ASSERT_GE(lines.size(), 23u);
    EXPECT_EQ(lines[20], banner);
    EXPECT_EQ(lines[21], usage);
    EXPECT_EQ(lines[22], prompt);
    EXPECT_EQ(file_text(folder + "/caller"), "") << "the local screen is not the caller's";
    EXPECT_EQ(modes("after"), modes("before"));
}

// Terminals smaller than the screen, columns x rows: every prompt, with its
// echo, stands on a row and column the terminal shows, and the closing banner
// stays above the shell's prompt.
class SmallTerminal : public TerminalRun, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SmallTerminal, ShowsThePromptsAndEchoes) {
    auto [columns, rows] = GetParam();
    write_note_archive(folder);
    start(columns, rows, "NOTE.ARC");
    ASSERT_TRUE(wait_for_cursor_after("(Enter)=yes? ")) << before_cursor();
    // The output window's row 23 is the cursor's: the terminal's last row when shorter.
    EXPECT_EQ(cursor().row, std::min(rows, 23));
    tmux("send-keys -t run y");
    ASSERT_TRUE(wait_for_cursor_after("=yes? y")) << before_cursor();
    tmux("send-keys -t run Enter");
    ASSERT_TRUE(wait_for_cursor_after("(Enter)=*.*? ")) << before_cursor();
    tmux("send-keys -t run NOTE.TXT Enter");
    ASSERT_TRUE(wait_for_cursor_after("Action? ")) << before_cursor();
    tmux("send-keys -t run q Enter");
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    cursor_place at = cursor();
    ASSERT_EQ(lines.size(), size_t(rows));
    ASSERT_GE(at.row, 2);
    EXPECT_EQ(lines[size_t(at.row - 1)], prompt);
    EXPECT_EQ(lines[size_t(at.row - 2)], banner);
    EXPECT_EQ(modes("after"), modes("before"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminal,
                         ::testing::Values(std::pair{80, 24}, std::pair{80, 20}, std::pair{40, 20}),
                         [](const auto& size) {
                             return std::to_string(size.param.first) + "x" + std::to_string(size.param.second);
                         });

TEST_F(TerminalRun, KeysResizeAndCtrlCOnAWaitingPrompt) {
    write_note_archive(folder);
    start(80, 25, "NOTE.ARC");
    ASSERT_TRUE(wait_for_cursor_after(view_question));
    // Cursor up gives 0 and then its scan code 72, which the prompt takes as "H".
    tmux("send-keys -t run Up");
    ASSERT_TRUE(wait_for_cursor_after("=yes? H"));
    std::vector<std::string> full = screen();
    cursor_place at = cursor();

    const int sizes[][2] = {{40, 20}, {80, 20}, {80, 24}, {60, 25}, {80, 25}};
    for (const auto& size : sizes) {
        resize(size[0], size[1]);
        std::vector<std::string> expected = view_of(full, size[0], size[1], at);
        int row = std::min(at.row, size[1]), column = std::min(at.column, size[0]);
        EXPECT_TRUE(wait_for_screen([&](const auto& lines) {
            cursor_place now = cursor();
            return lines == expected && now.row == row && now.column == column;
        })) << size[0] << "x" << size[1] << ": the rows and columns up to the cursor, redrawn";
    }

    tmux("send-keys -t run C-c");
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> last = screen();
    EXPECT_TRUE(holds(last, view_question + "H")) << "the last screen stays";
    EXPECT_TRUE(holds(last, banner));
    EXPECT_EQ(modes("after"), modes("before"));
}

std::string last_nonblank(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (!line->empty()) return *line;
    return "";
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last line of a text file's lines, without its line end.
std::string last_text_line(const std::string& path) {
    std::stringstream text(file_text(path));
    std::string last;
    for (std::string line; std::getline(text, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) last = line;
    }
    return last;
}

// The caller's whole visit to the demo archive on a real terminal: the
// listing, the view question, the file-spec prompt, a view of every member
// (one in every method), the More prompt answered with Enter, NS and N, the
// program refused, the file-spec "q" and the closing banner; each prompt is
// answered only once the screen shows it.
TEST_F(TerminalRun, AWholeVisitThroughTheDemoArchive) {
    const std::string texts = VOSKO_SOURCE_DIR "/samples/texts/";
    start(80, 25, VOSKO_SOURCE_DIR "/samples/DEMO.ARC");
    std::set<std::string> viewed, checked;
    std::string viewing;
    int more_prompts = 0;
    bool listed = false;
    std::vector<std::string> lines;
    for (int step = 0; step < 200; ++step) {
        ASSERT_TRUE(wait_for_screen([&](const auto& now) { return now != lines && !last_nonblank(now).empty(); }))
            << "the screen stopped changing at step " << step;
        lines = screen();
        std::string last = last_nonblank(lines);
        if (holds(lines, "View text files in this archive:") && ends_with(last, "(Enter)=yes?")) {
            EXPECT_TRUE(holds(lines, " File Name    Length    Method   Size Now     Date      Time    CRC"));
            for (const char* method : {"Stored", "Packed", "Squeezed", "crunched", "Crunched", "Squashed"})
                EXPECT_TRUE(holds(lines, method)) << method;
            listed = true;
            tmux("send-keys -t run Enter");
        } else if (ends_with(last, "(Enter)=*.*?")) {
            tmux("send-keys -t run Enter");
        } else if (ends_with(last, "(Enter)=none?")) {
            tmux("send-keys -t run q Enter");
            break;
        } else if (last.find("More: (Enter) or (Y)es, (N)o, (NS)non-stop?") != std::string::npos) {
            ++more_prompts;
            std::string answer = viewing == "NUMBERS.TXT" ? "ns" : viewing == "WINTER.TXT" ? "n" : "";
            tmux("send-keys -t run " + (answer.empty() ? std::string("") : answer + " ") + "Enter");
            if (answer == "n") checked.insert(viewing);  // stopped: its end is never shown
        } else if (ends_with(last, "Action?")) {
            std::string name = last.substr(0, last.find(' '));
            if (viewed.count(name)) {
                if (name == "TOOL.EXE") {
                    EXPECT_TRUE(holds(lines, "TOOL.EXE") && holds(lines, "[Not a textfile!]"));
                    checked.insert(name);
                } else if (name != "PICTURE.DAT" && !checked.count(name)) {
                    EXPECT_TRUE(holds(lines, last_text_line(texts + name))) << name << " ends on the screen";
                    checked.insert(name);
                }
                tmux("send-keys -t run Enter");
            } else {
                viewed.insert(name);
                viewing = name;
                tmux("send-keys -t run v Enter");
            }
        }
    }
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(listed);
    EXPECT_EQ(viewed.size(), 12u);
    EXPECT_EQ(checked.size(), 11u);  // every member but the binary picture
    EXPECT_GE(more_prompts, 3);
    EXPECT_TRUE(holds(screen(), banner));
    EXPECT_EQ(modes("after"), modes("before"));
}

}  // namespace
