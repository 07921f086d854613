// What users run, timed whole process against the peer tools in one run:
//
//   view    a member of 30,000 lines viewed non-stop in pipe mode,
//           printf '\r\rV\rNS\r\r\r' | vosko -M32000 A.ARC
//   decode  a member of 8 MiB or more, 999 lines shown and the rest decoded
//           silently (the line counter stops at 1000 and no More prompt comes),
//           printf '\r\rV\r\r\r' | vosko -L32767 -M32767 A.ARC
//   list    an archive of 10,000 real files, made by arc a, listed,
//           printf 'NS\rN\r' | vosko MANY.ARC
//
// against `arc p A.ARC` and `nomarch -p A.ARC` (the listing against `arc v`
// and `nomarch -lv`), with `cat` of the member's text (of the archive, for
// the listing) beside them as the bound, every output to /dev/null. The text is real English (real_text.h:
// its files and SHA-256 are printed), the first 30,000 lines of it for the
// view and the whole of it again and again to 8 MiB for decoding; packing
// alone is shown random line bytes with runs of blanks, which it suits.
// Before the timing each peer's output is checked against the text. Every
// command runs pinned to one core (the quickest, or BENCH_CPU), the
// commands of a round in turn; each figure is the median of the rounds, ±
// half the range between the fastest and the slowest run as a share of it.
// The ratio is the faster peer's median divided by Vosko's: above 1 Vosko is
// faster; Vosko's median over cat's is the distance to the bound.
//
// Usage: bench_peer_runs [view|decode|list|all] [ROUNDS] [METHODS]
// (defaults all, 11, 23456789). Needs Debian's arc (methods 2, 8 and 9, and
// the listing's archive) and the test encoder's arc-encode built beside
// vosko (methods 3 to 7); nomarch is optional and has no method 7.
#include <malloc.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/real_text.h"
#include "bench/whole_runs.h"

namespace {

constexpr size_t view_lines = 30000;
constexpr size_t decode_bytes = 8 * 1024 * 1024;
constexpr size_t listing_members = 10000;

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
    std::string cat = on_path("cat");
    // BENCH_REFERENCE names another build of vosko, timed in the same rounds
    // (its column and its median over this build's follow the table's).
    std::string reference = std::getenv("BENCH_REFERENCE") ? std::getenv("BENCH_REFERENCE") : "";
};

double ratio(const figures& of, const figures& to) { return of.median > 0 && to.median > 0 ? of.median / to.median : -1; }

// The extra columns of the reference build, when there is one.
std::string reference_columns(const tools& t, const std::vector<figures>& f, const figures& vosko) {
    if (t.reference.empty()) return "";
    char text[96];
    std::snprintf(text, sizeof text, " %s | %.2f |", ms_text(f.back()).c_str(), ratio(f.back(), vosko));
    return text;
}

std::string whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// What the command writes to standard output, run in the folder.
std::string output_of(const std::vector<std::string>& argv, const std::string& folder) {
    std::string line = "cd '" + folder + "' &&";
    for (const auto& a : argv) line += " '" + a + "'";
    std::string out;
    if (FILE* p = popen((line + " 2>/dev/null").c_str(), "r")) {
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
        pclose(p);
    }
    return out;
}

// The peers that do not give back the text (arc p ends a member with a form
// feed), named for the table's notes.
std::string peers_that_differ(const tools& t, const std::string& text, const std::string& folder, bool with_nomarch) {
    std::string differ;
    std::string by_arc = output_of({t.arc, "p", "A.ARC"}, folder);
    if (!by_arc.empty() && by_arc.back() == '\f') by_arc.pop_back();
    if (by_arc != text) differ += " arc p";
    if (with_nomarch && output_of({t.nomarch, "-p", "A.ARC"}, folder) != text) differ += " nomarch -p";
    return differ;
}

// Memory this process gave back, so that a child's peak, which counts what
// it shared with this process before its exec, is its own.
void give_memory_back(std::string& bytes) {
    std::string().swap(bytes);
    malloc_trim(0);
}

// A text written to the folder and described: bytes, lines and SHA-256.
void describe_text(const char* what, const std::string& text, const std::string& path) {
    write_file(path, text);
    std::printf("%s: %zu bytes, %zu lines, SHA-256 %s\n", what, text.size(),
                size_t(std::count(text.begin(), text.end(), '\n')), sha256_of_file(path).c_str());
}


void method_table(const tools& t, const std::string& dir, bool view, int rounds, const std::string& methods,
                  const std::string& real_path) {
    if (view)
        std::printf("View, end to end: %zu lines non-stop, `printf '\\r\\rV\\rNS\\r\\r\\r' | vosko -M32000 A.ARC`\n\n",
                    view_lines);
    else
        std::printf("Decoding: %zu MiB, 999 lines shown, the rest silent, `printf '\\r\\rV\\r\\r\\r' | vosko -L32767 "
                    "-M32767 A.ARC`\n\n",
                    decode_bytes >> 20);
    std::printf("| method | text | Vosko ms | arc p ms | nomarch -p ms | faster peer ÷ Vosko | cat ms | Vosko ÷ cat "
                "| Vosko peak MiB |%s\n", t.reference.empty() ? "" : " reference ms | reference ÷ Vosko |");
    std::printf("|---|---|---|---|---|---|---|---|---|%s\n", t.reference.empty() ? "" : "---|---|");
    std::string notes;
    for (const auto& c : method_cases) {
        if (methods.find(char('0' + c.method)) == std::string::npos) continue;
        std::string folder = dir + "/m" + std::to_string(c.method);
        std::string text = c.kind == text_kind::real ? whole_file(real_path)
                           : view                    ? runs_text(view_lines, SIZE_MAX)
                                                     : runs_text(SIZE_MAX, decode_bytes);
        bool made = make_archive(t, c, text, folder);
        bool with_nomarch = !t.nomarch.empty() && c.method != 7;
        std::string differ = made ? peers_that_differ(t, text, folder, with_nomarch) : "";
        double text_mb = double(text.size()) / 1e6;
        give_memory_back(text);
        if (!made) {
            std::printf("| %d | archive not made | | | | | | | |\n", c.method);
            continue;
        }
        if (!differ.empty()) notes += "Method " + std::to_string(c.method) + ": the output of" + differ + " is not the text.\n";
        std::vector<command> commands;
        commands.push_back(view ? command{{t.vosko, "-M32000", "A.ARC"}, "\r\rV\rNS\r\r\r"}
                                : command{{t.vosko, "-L32767", "-M32767", "A.ARC"}, "\r\rV\r\r\r"});
        commands.push_back({{t.cat, "TEXT.TXT"}, ""});
        commands.push_back({{t.arc, "p", "A.ARC"}, ""});
        if (with_nomarch) commands.push_back({{t.nomarch, "-p", "A.ARC"}, ""});
        if (!t.reference.empty()) {
            commands.push_back(commands[0]);
            commands.back().argv[0] = t.reference;
        }
        std::vector<figures> f = interleaved(commands, folder, rounds);
        figures none;
        const figures& by_nomarch = with_nomarch ? f[3] : none;
        std::printf("| %d | %s %.1f MB | %s | %s | %s | %s | %s | %.1f | %.1f |%s\n", c.method,
                    c.kind == text_kind::real ? "real" : "runs", text_mb, ms_text(f[0]).c_str(), ms_text(f[2]).c_str(),
                    ms_text(by_nomarch).c_str(), ratio_text(f[0], {f[2], by_nomarch}).c_str(), ms_text(f[1]).c_str(),
                    ratio(f[0], f[1]), double(f[0].peak_kib) / 1024, reference_columns(t, f, f[0]).c_str());
        std::fflush(stdout);
        std::filesystem::remove_all(folder);
    }
    std::printf("\n%s\n", notes.c_str());
}

// The archive's members counted by method, read from its headers.
std::map<int, int> methods_in(const std::string& archive) {
    std::map<int, int> count;
    size_t at = 0;
    while (at + 2 <= archive.size() && archive[at] == 0x1A && archive[at + 1] != 0) {
        int method = uint8_t(archive[at + 1]);
        size_t header = method == 1 ? 25 : 29;
        if (at + header > archive.size()) break;
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) stored |= uint32_t(uint8_t(archive[at + 15 + size_t(i)])) << (8 * i);
        ++count[method];
        at += header + stored;
    }
    return count;
}

// MANY.ARC in the folder, made by arc a from copies of real files named
// R00001 on (each keeping its extension and its time); false when arc did
// not make it.
bool make_listing_archive(const tools& t, const std::string& folder, const std::vector<std::string>& files) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> argv = {t.arc, "aw", "MANY.ARC"};
    std::string all;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string extension = std::filesystem::path(files[i]).extension().string().substr(0, 4);
        for (char& ch : extension) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        char name[32];
        std::snprintf(name, sizeof name, "R%05zu%s", i + 1, extension.c_str());
        std::string bytes = whole_file(files[i]);
        all += bytes;
        if (!write_file(folder + "/" + name, bytes)) return false;
        struct stat st {};
        if (stat(files[i].c_str(), &st) == 0) {
            utimbuf times{st.st_atime, st.st_mtime};
            utime((folder + "/" + name).c_str(), &times);
        }
        argv.push_back(name);
    }
    describe_text("Its files together", all, folder + "/ALL.BIN");
    std::filesystem::remove(folder + "/ALL.BIN");
    run_result r = run_once({argv, ""}, folder);
    for (size_t i = 3; i < argv.size(); ++i) std::filesystem::remove(folder + "/" + argv[i]);
    return r.seconds >= 0 && !r.failed;
}

void listing_table(const tools& t, const std::string& dir, int rounds) {
    std::string folder = dir + "/list";
    std::vector<std::string> files = real_files(listing_members);
    std::printf("Listing: %zu real files of 1 byte to 16 KiB, the first in name order of /usr/share/doc, then "
                "/usr/include, then /usr/share/perl (%s to %s), put in MANY.ARC by `arc a`\n",
                files.size(), files.empty() ? "-" : files.front().c_str(), files.empty() ? "-" : files.back().c_str());
    if (!make_listing_archive(t, folder, files)) {
        std::printf("MANY.ARC not made\n\n");
        return;
    }
    std::string archive = whole_file(folder + "/MANY.ARC");
    std::printf("MANY.ARC: %.1f MB, members by method:", double(archive.size()) / 1e6);
    for (auto [method, n] : methods_in(archive)) std::printf(" %d: %d", method, n);
    std::printf("\n\n");
    give_memory_back(archive);
    // cat of the archive beside them: reading the file whole is the bound
    // of reading its headers, which lie throughout it.
    std::vector<command> commands = {{{t.vosko, "MANY.ARC"}, "NS\rN\r"},
                                     {{t.arc, "v", "MANY.ARC"}, ""},
                                     {{t.cat, "MANY.ARC"}, ""}};
    bool with_nomarch = !t.nomarch.empty();
    if (with_nomarch) commands.push_back({{t.nomarch, "-lv", "MANY.ARC"}, ""});
    if (!t.reference.empty()) commands.push_back({{t.reference, "MANY.ARC"}, "NS\rN\r"});
    std::vector<figures> f = interleaved(commands, folder, rounds);
    figures none;
    const figures& by_nomarch = with_nomarch ? f[3] : none;
    std::printf("`printf 'NS\\rN\\r' | vosko MANY.ARC`\n\n");
    std::printf("| Vosko ms | arc v ms | nomarch -lv ms | faster peer ÷ Vosko | cat MANY.ARC ms | faster peer ÷ cat "
                "| Vosko peak MiB |%s\n",
                t.reference.empty() ? "" : " reference ms | reference ÷ Vosko |");
    std::printf("|---|---|---|---|---|---|---|%s\n| %s | %s | %s | %s | %s | %s | %.1f |%s\n\n",
                t.reference.empty() ? "" : "---|---|", ms_text(f[0]).c_str(), ms_text(f[1]).c_str(),
                ms_text(by_nomarch).c_str(), ratio_text(f[0], {f[1], by_nomarch}).c_str(), ms_text(f[2]).c_str(),
                ratio_text(f[2], {f[1], by_nomarch}).c_str(), double(f[0].peak_kib) / 1024,
                reference_columns(t, f, f[0]).c_str());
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
    bool view = what == "view" || what == "all", decode = what == "decode" || what == "all";
    if (view || decode) {
        // Written out and let go before any timing: a child's peak counts
        // what this process held when it forked.
        real_text corpus = real_text_corpus();
        std::printf("Real text: %zu files folded to %zu columns with CR LF ends:", corpus.files.size(), corpus.columns);
        for (const auto& f : corpus.files) std::printf(" %s", f.c_str());
        std::printf("\n");
        if (!corpus.missing.empty()) {
            std::printf("Missing here, left out (the text differs from the pinned one):");
            for (const auto& f : corpus.missing) std::printf(" %s", f.c_str());
            std::printf("\n");
        }
        describe_text("The whole text", corpus.text, dir + "/REAL.TXT");
        std::filesystem::remove(dir + "/REAL.TXT");
        if (view)
            describe_text("The view's text, its first 30,000 lines", first_lines(corpus.text, view_lines),
                          dir + "/VIEW.TXT");
        if (decode)
            describe_text("The decoding's text, the whole text again and again to 8 MiB",
                          repeated_text(corpus.text, decode_bytes), dir + "/DECODE.TXT");
        std::printf("\n");
        give_memory_back(corpus.text);
    }
    if (view) method_table(t, dir, true, rounds, methods, dir + "/VIEW.TXT");
    if (decode) method_table(t, dir, false, rounds, methods, dir + "/DECODE.TXT");
    if (what == "list" || what == "all") listing_table(t, dir, rounds);
    std::filesystem::remove_all(dir);
    return 0;
}
