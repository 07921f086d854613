// Decoding speed per method, side by side in one run: the same archives
// decoded by Vosko's member stream and decoders into the real text filter
// (the line counter at 1000, so that emit tests every byte but shows nothing),
// by `nomarch -p` and by `arc p`, both to /dev/null. Each archive holds one
// member of tens of megabytes, so that the peers' start-up does not count;
// each figure is the best of a few runs, all pinned to one core.
//
// Usage: bench_decode_speed [MEGABYTES_PER_METHOD [METHODS]] (default 32, all;
// METHODS as digits, "258" for methods 2, 5 and 8). Needs Debian's
// arc (it makes methods 2, 4, 8 and 9) and the test encoder's arc-encode,
// built beside vosko (methods 3, 5, 6 and 7: arc packs only small files,
// where the Huffman tree costs more than it saves); nomarch is optional.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "platform/host_events.h"
#include "platform/host_exit.h"
#include "platform/pc_model.h"
#include "text/text_filter.h"
#include "viewer/program_driver.h"

extern char** environ;

namespace {

constexpr int runs_per_figure = 3;
constexpr double megabyte = 1e6;
constexpr int16_t most_lines = 32767;
constexpr int16_t minutes_in_a_day = 1440;

enum class text_kind { prose, skewed, runs };

struct method_case {
    int method;
    text_kind kind;
    const char* maker;  // "arc a", "arc as", "arc aq" or "encode"
};

const method_case cases[] = {
    {2, text_kind::prose, "arc as"}, {3, text_kind::runs, "encode"},  {4, text_kind::skewed, "arc a"},
    {5, text_kind::prose, "encode"}, {6, text_kind::prose, "encode"}, {7, text_kind::prose, "encode"},
    {8, text_kind::prose, "arc a"},  {9, text_kind::prose, "arc aq"},
};

// A text of the kind: prose LZW compresses best, skewed letters Huffman,
// random line bytes with long runs of blanks packing. Every kind is text to
// the filter.
std::string make_text(text_kind kind, size_t bytes) {
    static const char* words[] = {"the",  "board", "caller", "archive", "member", "winter", "line",  "modem",
                                  "night", "sysop", "file",   "door",    "text",   "page",   "light", "harbour"};
    static const char letters[] = "eeeeeeeeeeeetttttttttaaaaaaaaooooooiiiiiinnnnnnsssssshhhhrrrrddlluucmfwypvbgkjqxz ";
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::string out;
    out.reserve(bytes + 256);
    while (out.size() < bytes) {
        if (kind == text_kind::prose) {
            for (uint32_t w = 3 + next(10); w > 0; --w) out += std::string(words[next(16)]) + ' ';
            out += "\r\n";
        } else if (kind == text_kind::skewed) {
            for (uint32_t i = 20 + next(50); i > 0; --i) out += letters[next(sizeof letters - 1)];
            out += "\r\n";
        } else {
            for (uint32_t i = next(60); i > 0; --i) out += char(32 + next(224));
            out += std::string(20 + next(100), ' ');
            out += "\r\n";
        }
    }
    return out;
}

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string candidate = dirs.substr(start, colon - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// Runs the program in the folder with its output to /dev/null; the wall
// seconds it took, or -1 when it could not run. failed: it ended with an
// exit code other than 0 (arc p does so after a CRC failure of its own).
double timed_run(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                 bool& failed) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    double start = now_seconds();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    double seconds = now_seconds() - start;
    failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return seconds;
}

double best_of(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               bool& failed) {
    double best = -1;
    for (int i = 0; i < runs_per_figure; ++i) {
        double s = timed_run(program, args, folder, failed);
        if (s < 0) return -1;
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

void start_door() {
    reset_program();
    reset_program_end();
    reset_host_events();
    start_pc_machine();
    door_start();
    time_limit = minutes_in_a_day;
    page_length = most_lines;
    lines_left = most_lines;
}

// Vosko's view of the archive's one member into the silent filter: seconds,
// and the method it found; -1 when the view did not run to the member's end
// (a stop of the filter or a decoder would flatter the figure).
double vosko_view(const std::string& path, uint16_t& method) {
    start_door();
    double start = now_seconds();
    open_archive(path);
    bool found = next_member_header();
    if (found) {
        method = current_header.method;
        line_counter = counter_suppress;
        unpack_member();
    }
    close_archive();
    double seconds = now_seconds() - start;
    return found && !text_stopped && !aborted && !archive_stopped ? seconds : -1;
}

double mb_per_second(double bytes, double seconds) { return seconds > 0 ? bytes / megabyte / seconds : 0; }

std::string figure(double value, bool failed = false) {
    if (value <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%s", value, failed ? " (exit 1)" : "");
    return text;
}

void pin_to_one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? size_t(std::atol(argv[1])) : 32;
    std::string methods = argc > 2 ? argv[2] : "23456789";
    std::string arc = on_path("arc");
    std::string nomarch = on_path("nomarch");
    std::string encoder = (std::filesystem::path(VOSKO_BINARY).parent_path() / "arc-encode").string();
    if (arc.empty()) {
        std::fprintf(stderr, "bench_decode_speed needs Debian's arc\n");
        return 1;
    }
    pin_to_one_core();
    char pattern[] = "/tmp/vosko-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;

    std::printf("Decoded MB/s (best of %d, %zu MB per method, one core)\n\n", runs_per_figure, megabytes);
    std::printf("| method | Vosko | nomarch -p | arc p | Vosko / faster peer |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& c : cases) {
        if (methods.find(char('0' + c.method)) == std::string::npos) continue;
        std::string folder = dir + "/m" + std::to_string(c.method);
        std::filesystem::create_directories(folder);
        std::string text = make_text(c.kind, megabytes * 1000000);
        std::ofstream(folder + "/TEXT.TXT", std::ios::binary) << text;
        std::string maker = c.maker;
        bool failed = false;
        bool made = maker == "encode"
                        ? timed_run(encoder, {"A.ARC", std::to_string(c.method) + ":TEXT.TXT"}, folder, failed) >= 0
                        : timed_run(arc, {maker.substr(4) + "w", "A.ARC", "TEXT.TXT"}, folder, failed) >= 0;
        made = made && !failed;
        uint16_t found = 0;
        double vosko = -1;
        for (int i = 0; made && i < runs_per_figure; ++i) {
            double s = vosko_view(folder + "/A.ARC", found);
            made = s >= 0;
            vosko = vosko < 0 ? s : std::min(vosko, s);
        }
        if (!made || found != c.method) {
            std::printf("| %d | archive not made or not viewed whole (method %u) | | | |\n", c.method,
                        unsigned(found));
            std::filesystem::remove_all(folder);
            continue;
        }
        double bytes = double(text.size());
        bool nomarch_failed = false, arc_failed = false;
        double by_nomarch =
            nomarch.empty() || c.method == 7 ? -1 : best_of(nomarch, {"-p", "A.ARC"}, folder, nomarch_failed);
        double by_arc = best_of(arc, {"p", "A.ARC"}, folder, arc_failed);
        double faster_peer = std::max(mb_per_second(bytes, by_nomarch), mb_per_second(bytes, by_arc));
        double ours = mb_per_second(bytes, vosko);
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", faster_peer > 0 ? ours / faster_peer : 0.0);
        std::printf("| %d | %s | %s | %s | %s |\n", c.method, figure(ours).c_str(),
                    figure(mb_per_second(bytes, by_nomarch), nomarch_failed).c_str(),
                    figure(mb_per_second(bytes, by_arc), arc_failed).c_str(), ratio);
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
