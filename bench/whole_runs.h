// What the whole-process benchmarks share: which text each method is shown
// with, a run of a command with its keys on standard input and its output
// to /dev/null (wall time and peak memory), commands run in turn over rounds
// (medians and spread), and the core they all run pinned to.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/door_run.h"

// Where a method's text comes from: the real text (real_text.h), or, for
// packing, which real text does not suit (it has few runs), random line
// bytes with long runs of blanks, made here. Either is text to the viewer
// (no line over 200 characters, no control byte but CR and LF).
enum class text_kind { real, runs };

// Random line bytes with runs of blanks, line by line, until the text holds
// `lines` lines or `bytes` bytes.
inline std::string runs_text(size_t lines, size_t bytes) {
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::string out;
    for (size_t line = 0; line < lines && out.size() < bytes; ++line) {
        for (uint32_t i = next(60); i > 0; --i) out += char(32 + next(224));
        out += std::string(20 + next(100), ' ');
        out += "\r\n";
    }
    return out;
}

// A member of each method, made by Debian's arc (its command letters) or by
// the test encoder's arc-encode ("encode"): arc does not write methods 5 to
// 7, and never squeezes real text or packs the runs (crunching beats
// squeezing on English, squeezing beats packing on random bytes).
struct method_case {
    int method;
    text_kind kind;
    const char* maker;
};
inline const method_case method_cases[] = {
    {2, text_kind::real, "as"},     {3, text_kind::runs, "encode"},   {4, text_kind::real, "encode"},
    {5, text_kind::real, "encode"}, {6, text_kind::real, "encode"},   {7, text_kind::real, "encode"},
    {8, text_kind::real, "a"},      {9, text_kind::real, "aq"},
};

struct command {
    std::vector<std::string> argv;  // argv[0] a path or a name on PATH
    std::string keys;               // on standard input; empty: /dev/null
};

struct run_result {
    double seconds = -1;  // -1: it could not run
    long peak_kib = 0;
    bool failed = false;  // an exit code other than 0 (arc p after its own CRC failure)
};

// One whole run in the folder, output to /dev/null. fork, not posix_spawn:
// the child's peak memory then counts only what it shared with this process
// before its exec, which the caller keeps small.
inline run_result run_once(const command& c, const std::string& folder) {
    int keys[2] = {-1, -1};
    if (!c.keys.empty() && pipe(keys) != 0) return {};
    std::vector<std::string> texts = c.argv;
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    double start = now_seconds();
    pid_t pid = fork();
    if (pid == 0) {
        if (keys[0] >= 0) {
            dup2(keys[0], 0);
            close(keys[1]);
        } else {
            dup2(open("/dev/null", O_RDONLY), 0);
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (keys[0] >= 0) close(keys[0]);
    if (pid < 0) return {};
    if (keys[1] >= 0) {
        send_all(keys[1], c.keys);
        close(keys[1]);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    run_result r;
    r.seconds = now_seconds() - start;
    r.peak_kib = usage.ru_maxrss;
    r.failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) r.seconds = -1;
    return r;
}

struct figures {
    double median = -1;
    double spread = 0;  // (slowest - fastest) / median
    long peak_kib = 0;
    bool failed = false;
};

// The commands run in turn, rounds times, the first moved on by one each
// round, so that a burst of load from elsewhere falls on all of them alike.
inline std::vector<figures> interleaved(const std::vector<command>& commands, const std::string& folder,
                                        int rounds) {
    std::vector<std::vector<double>> times(commands.size());
    std::vector<figures> out(commands.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < commands.size(); ++k) {
            size_t i = (k + size_t(round)) % commands.size();
            run_result r = run_once(commands[i], folder);
            if (r.seconds < 0) continue;
            times[i].push_back(r.seconds);
            out[i].peak_kib = std::max(out[i].peak_kib, r.peak_kib);
            out[i].failed = out[i].failed || r.failed;
        }
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        auto& t = times[i];
        if (t.empty()) continue;
        std::sort(t.begin(), t.end());
        out[i].median = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
        out[i].spread = (t.back() - t.front()) / out[i].median;
    }
    return out;
}

inline void pin_to(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The core that runs a fixed loop fastest, tried twice each: on a shared
// machine (or a virtual one, whose cores may share their hardware) the
// least busy core is not always the quickest.
inline int quickest_core() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    int best = 0;
    double best_seconds = 1e9;
    for (int pass = 0; pass < 2; ++pass) {
        for (int core = 0; core < cores; ++core) {
            pin_to(core);
            double start = now_seconds();
            volatile uint32_t state = 1;
            for (int i = 0; i < 2000000; ++i) state = state * 1664525u + 1013904223u;
            double seconds = now_seconds() - start;
            if (seconds < best_seconds) {
                best_seconds = seconds;
                best = core;
            }
        }
    }
    return best;
}

// The core named by BENCH_CPU, else the quickest; the process is pinned to
// it and so is every command it runs.
inline int pin_for_benchmarks() {
    const char* chosen = std::getenv("BENCH_CPU");
    int core = chosen ? std::atoi(chosen) : quickest_core();
    pin_to(core);
    return core;
}

// A median in milliseconds with half the range as a share of it.
inline std::string ms_text(const figures& f) {
    if (f.median < 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ±%.0f%%%s", f.median * 1000, f.spread * 50, f.failed ? " (exit≠0)" : "");
    return text;
}

// The faster peer's median over Vosko's: above 1 Vosko is faster.
inline std::string ratio_text(const figures& vosko, const std::vector<figures>& peers) {
    double fastest = -1;
    for (const auto& p : peers)
        if (p.median > 0 && (fastest < 0 || p.median < fastest)) fastest = p.median;
    if (fastest < 0 || vosko.median <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", fastest / vosko.median);
    return text;
}
