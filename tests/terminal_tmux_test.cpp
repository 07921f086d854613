// The built program on a real terminal: tmux runs it in a pane, its screen
// is read back with capture-pane, keys go in with send-keys, and stty shows
// whether the terminal's modes came back.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string banner = "Vosko:  Merrowin v3.0 of 04-22-90";
const std::string usage = "Usage:  vosko [-Pport] [-Tminutes] [-Llines] [-Mlines] FILE[.arc]";
constexpr int wait_limit_ms = 8000;

std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    pclose(pipe);
    return output;
}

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

// One tmux server of its own, with a pane running a shell command in a
// scratch folder; stty's view of the pane before and after the program is
// kept in that folder.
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
        command_output("rm -rf " + folder);
    }

    std::string tmux(const std::string& arguments) {
        return command_output("tmux -S " + socket + " -f " + folder + "/tmux.conf " + arguments + " 2>&1");
    }

    // Starts the pane: stty -a, the program with the arguments (and the
    // caller's line on standard input and output when line is "stdio"), stty -a.
    void start(int columns, int rows, const std::string& arguments, bool alternate_screen,
               const std::string& line = "") {
        std::ofstream(folder + "/tmux.conf") << "set -g status off\n"
                                             << (alternate_screen ? "" : "set -g alternate-screen off\n");
        std::string program = VOSKO_BINARY " " + arguments;
        if (line == "stdio") program += " < /dev/null > caller";
        std::string script = "cd " + folder + " && stty -a > before; " + program + "; stty -a > after; sleep 60";
        std::string setting = line.empty() ? "-u VOSKO_LINE" : "VOSKO_LINE=" + line;
        tmux("new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " \"env " +
             setting + " sh -c '" + script + "'\"");
    }

    std::vector<std::string> screen() {
        std::vector<std::string> lines;
        std::stringstream text(tmux("capture-pane -p -t run"));
        for (std::string line; std::getline(text, line);) lines.push_back(trimmed(line));
        return lines;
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

// The first rows and columns of a screen, as a smaller terminal shows them.
std::vector<std::string> clipped(const std::vector<std::string>& lines, int columns, int rows) {
    std::vector<std::string> part;
    for (int row = 0; row < rows; ++row)
        part.push_back(row < int(lines.size()) ? trimmed(lines[size_t(row)].substr(0, size_t(columns))) : "");
    return part;
}

TEST_F(TerminalRun, NoParametersShowBannerAndUsageAndLeaveTheTerminalAsFound) {
    // With the alternate screen off in tmux the program's last screen stays.
    start(80, 25, "", false);
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    ASSERT_GE(lines.size(), 22u);
    EXPECT_EQ(lines[20], banner);
    EXPECT_EQ(lines[21], usage);
    for (int row = 0; row < 20; ++row) EXPECT_EQ(lines[size_t(row)], "") << "row " << row + 1;
    EXPECT_EQ(modes("after"), modes("before"));
}

TEST_F(TerminalRun, NarrowTerminalShowsTheLinesClipped) {
    start(40, 22, "", false);
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[20], banner);
    EXPECT_EQ(lines[21], usage.substr(0, 40));
    EXPECT_EQ(modes("after"), modes("before"));
}

TEST_F(TerminalRun, CallerOnStdioLeavesTheLocalScreenOnTheTerminal) {
    start(80, 25, "", false, "stdio");
    ASSERT_TRUE(wait_for_end());
    std::vector<std::string> lines = screen();
    ASSERT_GE(lines.size(), 22u);
    EXPECT_EQ(lines[20], banner);
    EXPECT_EQ(lines[21], usage);
    EXPECT_EQ(file_text(folder + "/caller"), "") << "the local screen is not the caller's";
    EXPECT_EQ(modes("after"), modes("before"));
}

TEST_F(TerminalRun, KeysResizeAndCtrlCOnAWaitingPrompt) {
    if (system("command -v arc > /dev/null 2>&1") != 0) GTEST_SKIP() << "arc is not installed";
    std::ofstream(folder + "/NOTE.TXT") << "A short note.\r\n";
    ASSERT_EQ(system(("cd " + folder + " && arc a NOTE.ARC NOTE.TXT > /dev/null 2>&1").c_str()), 0);
    const std::string question = "View text files in this archive:";

    start(80, 25, "NOTE.ARC", true);
    ASSERT_TRUE(wait_for_screen([&](const auto& lines) { return holds(lines, question); }));
    // Cursor up gives 0 and then its scan code 72, which the prompt takes as "H".
    tmux("send-keys -t run Up");
    ASSERT_TRUE(wait_for_screen([&](const auto& lines) { return holds(lines, "=yes? H"); }));
    std::vector<std::string> full = screen();

    tmux("resize-window -t run -x 60 -y 21");
    EXPECT_TRUE(wait_for_screen([&](const auto& lines) { return lines == clipped(full, 60, 21); }))
        << "a smaller terminal shows the top left of the screen";
    tmux("resize-window -t run -x 80 -y 25");
    EXPECT_TRUE(wait_for_screen([&](const auto& lines) { return lines == full; })) << "growing redraws it all";

    tmux("send-keys -t run C-c");
    ASSERT_TRUE(wait_for_end());
    EXPECT_FALSE(holds(screen(), question)) << "the alternate screen was left";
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
    start(80, 25, VOSKO_SOURCE_DIR "/samples/DEMO.ARC", false);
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
