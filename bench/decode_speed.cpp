// A profiling aid, not the program's speed: the decoders alone, in this
// process, through the member stream into the real text filter with the line
// counter at 1000 (emit tests every byte but shows nothing), nothing of the
// process's start, the screen or the output counted. What a user runs is
// timed by bench_peer_runs; this one is for a profiler (perf, callgrind) to
// look at one method at a time.
//
// Usage: bench_decode_speed [MEGABYTES [METHODS]] (default 32 and all;
// METHODS as digits, "258" for methods 2, 5 and 8), on the texts
// bench_peer_runs shows. Needs Debian's arc (methods 2, 8 and 9) and the
// test encoder's arc-encode beside vosko.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "archive/member_stream.h"
#include "bench/real_text.h"
#include "bench/whole_runs.h"
#include "decode/unpack.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "platform/host/host_events.h"
#include "platform/host/host_exit.h"
#include "platform/wiring/pc_model.h"
#include "text/pager.h"
#include "text/text_filter.h"
#include "viewer/program_driver.h"

namespace {

constexpr int runs_per_figure = 3;
constexpr int16_t most_lines = 32767;
constexpr int16_t minutes_in_a_day = 1440;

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

// One view of the archive's one member into the silent filter: seconds, and
// the method found; -1 when the view did not run to the member's end (a stop
// of the filter or a decoder would flatter the figure).
double view_seconds(const std::string& path, uint16_t& method) {
    start_door();
    double start = now_seconds();
    open_archive(path);
    bool found = next_member_header();
    if (found) {
        method = current_header.method;
        suppress_text_output();
        unpack_member();
    }
    close_archive();
    double seconds = now_seconds() - start;
    return found && !text_stopped && !aborted && !archive_stopped ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? size_t(std::atol(argv[1])) : 32;
    std::string methods = argc > 2 ? argv[2] : "23456789";
    std::string encoder = (std::filesystem::path(VOSKO_BINARY).parent_path() / "arc-encode").string();
    pin_for_benchmarks();
    char pattern[] = "/tmp/vosko-decode-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    std::printf("Decoders in this process, a profiling aid (best of %d, %zu MB per method)\n\n", runs_per_figure,
                megabytes);
    std::printf("| method | MB/s of text |\n|---|---|\n");
    std::string real = repeated_text(real_text_corpus().text, megabytes * 1000000);
    for (const auto& c : method_cases) {
        if (methods.find(char('0' + c.method)) == std::string::npos) continue;
        std::string folder = dir + "/m" + std::to_string(c.method);
        std::filesystem::create_directories(folder);
        std::string text = c.kind == text_kind::real ? real : runs_text(SIZE_MAX, megabytes * 1000000);
        std::ofstream(folder + "/TEXT.TXT", std::ios::binary) << text;
        command make = std::string(c.maker) == "encode"
                           ? command{{encoder, "A.ARC", std::to_string(c.method) + ":TEXT.TXT"}, ""}
                           : command{{"arc", std::string(c.maker) + "w", "A.ARC", "TEXT.TXT"}, ""};
        run_result made = run_once(make, folder);
        uint16_t found = 0;
        double best = -1;
        for (int i = 0; made.seconds >= 0 && !made.failed && i < runs_per_figure; ++i) {
            double s = view_seconds(folder + "/A.ARC", found);
            if (s < 0) break;
            best = best < 0 ? s : std::min(best, s);
        }
        if (best < 0 || found != c.method)
            std::printf("| %d | archive not made or not viewed whole |\n", c.method);
        else
            std::printf("| %d | %.0f |\n", c.method, double(text.size()) / 1e6 / best);
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
