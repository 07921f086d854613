// What users run, timed whole process against the peer tools in one run:
//
//   view    a member of 30,000 lines viewed non-stop in pipe mode,
//           printf '\r\rV\rNS\r\r\r' | vosko -M32000 A.ARC
//   decode  a member of 8 MB or more, 999 lines shown and the rest decoded
//           silently (the line counter stops at 1000 and no More prompt comes),
//           printf '\r\rV\r\r\r' | vosko -L32767 -M32767 A.ARC
//   list    an archive of 10,000 members listed,
//           printf 'NS\rN\r' | vosko MANY.ARC
//
// against `arc p A.ARC` and `nomarch -p A.ARC` (the listing against `arc v`
// and `nomarch -lv`), every output to /dev/null. Every command runs pinned
// to one core (the quickest, or BENCH_CPU), the commands of a round in turn;
// each figure is the median of the rounds, ± half the range between the
// fastest and the slowest run as a share of it. The ratio is the faster
// peer's median divided by Vosko's: above 1 Vosko is faster.
//
// Usage: bench_peer_runs [view|decode|list|all] [ROUNDS] [METHODS]
// (defaults all, 11, 23456789). Needs Debian's arc (methods 2, 4, 8 and 9)
// and the test encoder's arc-encode built beside vosko (methods 3, 5, 6 and
// 7); nomarch is optional and has no method 7.
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/whole_runs.h"

namespace {

constexpr size_t view_lines = 30000;
constexpr size_t decode_bytes = 8 * 1024 * 1024;
constexpr int listing_members = 10000;

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

struct tools {
    std::string vosko = VOSKO_BINARY;
    std::string encoder = (std::filesystem::path(VOSKO_BINARY).parent_path() / "arc-encode").string();
    std::string arc = on_path("arc");
    std::string nomarch = on_path("nomarch");
};

// The archive A.ARC of one member TEXT.TXT in the folder, in the method.
bool make_archive(const tools& t, const method_case& c, const std::string& text, const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/TEXT.TXT", std::ios::binary) << text;
    std::filesystem::remove(folder + "/A.ARC");
    command make = std::string(c.maker) == "encode"
                       ? command{{t.encoder, "A.ARC", std::to_string(c.method) + ":TEXT.TXT"}, ""}
                       : command{{t.arc, std::string(c.maker) + "w", "A.ARC", "TEXT.TXT"}, ""};
    run_result r = run_once(make, folder);
    std::ifstream archive(folder + "/A.ARC", std::ios::binary);
    char header[2] = {};
    archive.read(header, 2);
    return r.seconds >= 0 && !r.failed && archive && header[0] == 0x1A && header[1] == char(c.method);
}

// Memory this process gave back, so that a child's peak, which counts what
// it shared with this process before its exec, is its own.
void give_memory_back(std::string& bytes) {
    std::string().swap(bytes);
    malloc_trim(0);
}

void method_table(const tools& t, const std::string& dir, bool view, int rounds, const std::string& methods) {
    if (view)
        std::printf("View, end to end: %zu lines non-stop, `printf '\\r\\rV\\rNS\\r\\r\\r' | vosko -M32000 A.ARC`\n\n",
                    view_lines);
    else
        std::printf("Decoding: %zu MiB, 999 lines shown, the rest silent, `printf '\\r\\rV\\r\\r\\r' | vosko -L32767 "
                    "-M32767 A.ARC`\n\n",
                    decode_bytes >> 20);
    std::printf("| method | text MB | Vosko ms | arc p ms | nomarch -p ms | faster peer ÷ Vosko | Vosko peak MiB |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const auto& c : method_cases) {
        if (methods.find(char('0' + c.method)) == std::string::npos) continue;
        std::string folder = dir + "/m" + std::to_string(c.method);
        std::string text = view ? make_text(c.kind, view_lines, SIZE_MAX) : make_text(c.kind, SIZE_MAX, decode_bytes);
        bool made = make_archive(t, c, text, folder);
        double text_mb = double(text.size()) / 1e6;
        give_memory_back(text);
        if (!made) {
            std::printf("| %d | archive not made | | | | | |\n", c.method);
            continue;
        }
        std::vector<command> commands;
        commands.push_back(view ? command{{t.vosko, "-M32000", "A.ARC"}, "\r\rV\rNS\r\r\r"}
                                : command{{t.vosko, "-L32767", "-M32767", "A.ARC"}, "\r\rV\r\r\r"});
        commands.push_back({{t.arc, "p", "A.ARC"}, ""});
        bool with_nomarch = !t.nomarch.empty() && c.method != 7;
        if (with_nomarch) commands.push_back({{t.nomarch, "-p", "A.ARC"}, ""});
        std::vector<figures> f = interleaved(commands, folder, rounds);
        figures none;
        const figures& by_nomarch = with_nomarch ? f[2] : none;
        std::printf("| %d | %.1f | %s | %s | %s | %s | %.1f |\n", c.method, text_mb, ms_text(f[0]).c_str(),
                    ms_text(f[1]).c_str(), ms_text(by_nomarch).c_str(), ratio_text(f[0], {f[1], by_nomarch}).c_str(),
                    double(f[0].peak_kib) / 1024);
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::printf("\n");
}

void listing_table(const tools& t, const std::string& dir, int rounds) {
    std::string folder = dir + "/list";
    std::filesystem::create_directories(folder);
    std::string bytes = archive_of_members(listing_members);
    bool written = write_file(folder + "/MANY.ARC", bytes);
    give_memory_back(bytes);
    if (!written) return;
    std::vector<command> commands = {{{t.vosko, "MANY.ARC"}, "NS\rN\r"}, {{t.arc, "v", "MANY.ARC"}, ""}};
    bool with_nomarch = !t.nomarch.empty();
    if (with_nomarch) commands.push_back({{t.nomarch, "-lv", "MANY.ARC"}, ""});
    std::vector<figures> f = interleaved(commands, folder, rounds);
    figures none;
    const figures& by_nomarch = with_nomarch ? f[2] : none;
    std::printf("Listing %d members, `printf 'NS\\rN\\r' | vosko MANY.ARC`\n\n", listing_members);
    std::printf("| Vosko ms | arc v ms | nomarch -lv ms | faster peer ÷ Vosko | Vosko peak MiB |\n");
    std::printf("|---|---|---|---|---|\n| %s | %s | %s | %s | %.1f |\n\n", ms_text(f[0]).c_str(), ms_text(f[1]).c_str(),
                ms_text(by_nomarch).c_str(), ratio_text(f[0], {f[1], by_nomarch}).c_str(),
                double(f[0].peak_kib) / 1024);
    std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "all";
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    std::string methods = argc > 3 ? argv[3] : "23456789";
    tools t;
    if (t.arc.empty() || access(t.encoder.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_peer_runs needs Debian's arc and arc-encode beside vosko\n");
        return 1;
    }
    int core = pin_for_benchmarks();
    char pattern[] = "/tmp/vosko-peer-runs-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    std::printf("Pinned to core %d; median of %d interleaved rounds, ± half the range as a share of it\n\n", core,
                rounds);
    if (what == "view" || what == "all") method_table(t, dir, true, rounds, methods);
    if (what == "decode" || what == "all") method_table(t, dir, false, rounds, methods);
    if (what == "list" || what == "all") listing_table(t, dir, rounds);
    std::filesystem::remove_all(dir);
    return 0;
}
