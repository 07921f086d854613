// Start-up and memory: the time from exec to the end of a run with no
// parameters (the banner and the usage line; median and best of 50, pinned
// as the other whole-process benchmarks), and the peak resident memory of
// that run and of a whole visit to the demo archive that views every member
// (from wait4's rusage).
#include <algorithm>

#include "bench/whole_runs.h"

int main() {
    constexpr int runs = 50;
    pin_for_benchmarks();
    std::vector<double> times;
    long startup_peak = 0;
    for (int i = 0; i < runs; ++i) {
        run_result r = run_once({{VOSKO_BINARY}, ""}, ".");
        if (r.seconds < 0) return 1;
        times.push_back(r.seconds);
        startup_peak = std::max(startup_peak, r.peak_kib);
    }
    std::sort(times.begin(), times.end());
    std::string keys = "\r\r";
    for (int i = 0; i < 20; ++i) keys += "v\rns\r\r";
    run_result visit = run_once({{VOSKO_BINARY, VOSKO_SOURCE_DIR "/samples/DEMO.ARC"}, keys + "q\r"}, ".");
    std::printf("| start-up to the usage line (median / best of %d) | peak memory, no parameters | peak memory, a "
                "whole visit |\n|---|---|---|\n| %.2f ms / %.2f ms | %.1f MiB | %.1f MiB |\n",
                runs, times[times.size() / 2] * 1000, times[0] * 1000, double(startup_peak) / 1024,
                double(visit.peak_kib) / 1024);
    return 0;
}
