// The built program's command line, run in pipe mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "tests/support/child_process.h"
#include "door/door_state.h"
#include "door/serial_port.h"
#include "platform/wiring/pc_model.h"
#include "text/pager.h"
#include "text/text_filter.h"
#include "viewer/program_driver.h"

#include "tests/support/arc_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/test_door.h"

namespace {

const std::string banner = "Vosko:  Merrowin v3.0 of 04-22-90";
const std::string usage = "Usage:  vosko [-Pport] [-Tminutes] [-Llines] [-Mlines] FILE[.arc]";
const std::string closing = "\r\n" + banner + "\r\n";

// The directory lives as long as the object, so it is removed even when a failed ASSERT leaves the
// test early. A copy would remove the same path a second time.
struct scratch_dir {
    std::string path = make_scratch();
    ~scratch_dir() { remove_scratch(path); }
};

// The version CMakeLists.txt's project() gives.
std::string project_version() {
    std::ifstream in(std::string(VOSKO_SOURCE_DIR) + "/CMakeLists.txt");
    // The pattern is tied to the start of the line and needs a space after the number, so
    // project() must keep name, VERSION and number together on one line with something following.
    // Otherwise the result is empty, which the version test rules out before it compares.
    const std::regex project_line(R"(^project\(vosko VERSION ([0-9.]+) )");
    std::smatch found;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, found, project_line)) return found[1];
    return "";
}

// Splits at each LF and drops it. A final LF adds no empty line, so "a\nb\n" and "a\nb" both give
// two lines, while "a\n\nb" gives three; empty text gives none.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

TEST(ProgramDriver, NoParametersShowsBannerAndUsageOnly) {
    program_run run = run_vosko_binary({}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, banner + "\r\n" + usage + "\r\n");
}

// The line ends in a bare LF and neither banner nor closing appears, unlike the CR LF output of a
// visit.
TEST(ProgramDriver, VersionAloneIsTheProjectsVersion) {
    ASSERT_FALSE(project_version().empty());
    program_run run = run_vosko_binary({"--version"}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "vosko " + project_version() + "\n");
    EXPECT_EQ(run.errors, "");
}

TEST(ProgramDriver, HelpAloneNamesTheOptionsAndSettingsInUnderThirtyLines) {
    program_run run = run_vosko_binary({"--help"}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> lines = text_lines(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.size(), 30u);
    EXPECT_EQ(lines[0], usage + " ...");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    for (const char* part : {"-Pn", "1 to 8", "-Tn", "default: 10", "-Ln", "default: 22", "-Mn", "default: 500",
                             "/dev/ttyS0", "fd:N", "telnet:N", "stdio", "door32:PATH", "VOSKO_CALLER_CHARSET=utf-8",
                             "COMBASE", "COMIRQ", "RETRY_COUNT", "OVCRT"})
        EXPECT_NE(run.output.find(part), std::string::npos) << part;
}

// On a terminal a visit draws the local screen and sets the terminal's
// modes; --help and --version start no door, so neither happens.
TEST(ProgramDriver, HelpAndVersionOnATerminalStartNoDoor) {
    // The piped output serves as the reference for the terminal run, so any screen drawing would
    // show up as a difference.
    for (const char* parameter : {"--help", "--version"}) {
        std::string piped = run_vosko_binary({parameter}, "").output;
        terminal_end end = run_on_terminal(
            25, 80,
            [&] {
                // execl returns only when it fails; the 127 then fails the exit code check below.
                // The cast is needed because a variadic call must be ended by a null of pointer
                // type.
                execl(VOSKO_BINARY, VOSKO_BINARY, parameter, static_cast<char*>(nullptr));
                return 127;
            },
            [](child_io&) {});
        EXPECT_EQ(end.exit_code, 0) << parameter;
        EXPECT_TRUE(same_modes(end.modes_before, end.modes_after)) << parameter;
        std::string shown;  // the terminal turns each line feed into CR LF
        for (char c : piped) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(end.output, shown) << parameter;
    }
}

// The two words act only as the sole parameter and in exactly this spelling. Otherwise they are
// skipped like unknown options, so with no file name among the parameters just the closing is
// shown.
TEST(ProgramDriver, HelpAndVersionAmidOtherParametersAreIgnoredOptions) {
    const std::string missing = "File not found: MISSING.ARC\r\n";
    struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"--help", "MISSING"}, missing + closing},
        {{"MISSING", "--version"}, missing + closing},
        {{"--version", "--help"}, closing},
        {{"--HELP"}, closing},
        {{"--versions"}, closing},
        {{"-help"}, closing},
    };
    // Runs in an empty directory, so no MISSING.ARC can turn up by chance.
    scratch_dir dir;
    for (const auto& c : cases) {
        program_run run = run_vosko_binary(c.args, "", {}, dir.path);
        std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.exit_code, 0) << what;
        EXPECT_EQ(run.output, c.output) << what;
    }
}

TEST(ProgramDriver, MissingArchivesAreReportedWithTheirLookedForNames) {
    scratch_dir dir;
    // A name with no dot gets .ARC, and a dot anywhere counts, so the one in "..\\FILES\\README"
    // keeps the extension off. 130 characters are cut to 128, with no extension added. Blanks and
    // control characters are reported as given. The literal with \x01 is split because the B would
    // otherwise be read as a further hex digit.
    struct {
        std::string parameter;
        std::string reported;
    } cases[] = {
        {"README", "README.ARC"},
        {"README.TXT", "README.TXT"},
        {"..\\FILES\\README", "..\\FILES\\README"},
        {"", ".ARC"},
        {std::string(130, 'x'), std::string(128, 'x')},
        {"   ", "   .ARC"},
        {"A\x01" "B", "A\x01" "B.ARC"},
    };
    for (const auto& c : cases) {
        program_run run = run_vosko_binary({c.parameter}, "", {}, dir.path);
        EXPECT_EQ(run.exit_code, 0) << c.parameter;
        EXPECT_EQ(run.output, "File not found: " + c.reported + "\r\n" + closing) << c.parameter;
    }
}

// -P9 lies outside 1 to 8 and starts no port, and "-x" and "-" draw no message. The closing comes
// once, after the last file, not once for each.
TEST(ProgramDriver, OptionsAreTakenSilentlyWhereverTheyStand) {
    program_run run = run_vosko_binary({"-L5", "MISSING", "-m99999", "-x", "-", "-P9", "-T15x0", "OTHER"}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "File not found: MISSING.ARC\r\nFile not found: OTHER.ARC\r\n" + closing);
}

TEST(ProgramDriver, OptionValuesComeFromTheDigitsOfCharactersThreeToSeven) {
    // Digits among characters three to seven are joined and others skipped: "-T15x0" gives 150,
    // "-l-3" gives 3, and "-t1234567" stops at 12345. No digits give 0. The result wraps to 16
    // bits: 99999 - 131072 = -31073 and 40000 - 65536 = -25536. The last of repeated options wins,
    // even with a file name between them. Values not named stay at 10, 22 and 500, so nothing may
    // carry over from the case before.
    struct {
        std::vector<std::string> args;
        int16_t time_limit, page_length, lines_left;
    } cases[] = {
        {{}, 10, 22, 500},
        {{"-T15x0", "-L5", "-M40"}, 150, 5, 40},
        {{"-t1234567", "-l-3", "-m99999"}, 12345, 3, -31073},
        {{"-T", "-Lx", "-M0"}, 0, 0, 0},
        {{"-T40000"}, -25536, 22, 500},
        {{"-X7", "-", "-L+8", "-L9"}, 10, 9, 500},
        {{"-M1", "ARCHIVE.X", "-M12"}, 10, 22, 12},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a run which never sets it cannot pass as exit code 0.
        int exit_code = -1;
        // A copy takes the added -P9, so a failure message prints the case's own parameters.
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-P9");  // out of range: the run stays local
        run_visit_in_process(args, "", exit_code);
        std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(exit_code, 0) << what;
        EXPECT_EQ(port_number, 0) << what;
        EXPECT_EQ(time_limit, c.time_limit) << what;
        EXPECT_EQ(page_length, c.page_length) << what;
        EXPECT_EQ(lines_left, c.lines_left) << what;
    }
}

TEST(ProgramDriver, TimeLimitOfZeroAbortsAtTheFirstCheck) {
    scratch_dir dir;
    write_file(dir.path + "/ONE.ARC", arc_entry({}) + arc_end());
    // -T without digits sets the limit to 0.
    program_run run = run_vosko_binary({"-T", "ONE"}, "", {}, dir.path);
    EXPECT_EQ(run.exit_code, 0);
    // The listing's page check before the first member finds no time left;
    // the view question is then silent and answered by the abort marker.
    EXPECT_NE(run.output.find("\r\nTime limit exceeded!\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("View text files"), std::string::npos) << run.output;
    // Running out of time still ends the visit with the normal closing.
    EXPECT_EQ(run.output.substr(run.output.size() - closing.size()), closing);
}

TEST(ProgramDriver, TerminationSignalEndsTheVisitInOrder) {
    for (int signal_number : {SIGTERM, SIGHUP}) {
        scratch_dir dir;
        write_file(dir.path + "/ONE.ARC", arc_entry({}) + arc_end());
        std::string archive = dir.path + "/ONE.ARC";
        child_end end = run_on_pipes(
            [&] {
                // argv needs writable characters, so the name is held in a string rather than
                // passed as a literal.
                std::string program = "vosko";
                char* argv[] = {program.data(), archive.data(), nullptr};
                use_host_console();  // the child's own pipes, whatever earlier tests chose
                return run_vosko(2, argv);
            },
            [&](child_io& io) {
                // Waiting for the whole question ensures that the signal arrives while the door
                // waits for an answer, the state that the expected output below describes. A
                // failed ASSERT leaves only this lambda, before the signal is sent.
                ASSERT_TRUE(read_until(io, "View text files in this archive: (Enter)=yes? "));
                kill(io.pid, signal_number);
            });
        EXPECT_EQ(end.exit_code, 0) << signal_number;
        // 13 is the length of "(Enter)=yes? ", so the text compared starts right after the
        // question.
        std::string after = end.output.substr(end.output.find("(Enter)=yes? ") + 13);
        // The answer is the abort marker, which is no N: the selection shows the
        // archive's name, its prompt stays silent, and it ends at its first test of the flag.
        EXPECT_EQ(after, "\r\n\r\nONE.ARC\r\n" + closing) << signal_number;
    }
}

}  // namespace
