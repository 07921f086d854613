// Archive names of any case: a files directory of 10,000 archives (each
// empty), and vosko given a thousand of their names in lower case (each
// listed and its view question answered N), then 10,000 names that are not
// there. Whole runs, pinned, the median of a few; there is no peer, since
// the peer tools take names as the host spells them.
#include <filesystem>

#include "bench/whole_runs.h"

int main() {
    constexpr int files = 10000;
    constexpr int rounds = 5;
    pin_for_benchmarks();
    char pattern[] = "/tmp/vosko-names-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string dir = pattern;
    for (int i = 0; i < files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/F%05d.ARC", i);
        if (!write_file(dir + name, archive_end)) return 1;
    }
    command lower{{VOSKO_BINARY}, ""}, missing{{VOSKO_BINARY}, ""};
    for (int i = 0; i < files; i += 10) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d.arc", i);
        lower.argv.push_back(name);
        lower.keys += "N\r";
    }
    for (int i = 0; i < files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d.arc", i);
        missing.argv.push_back(name);
    }
    std::vector<figures> f = interleaved({lower, missing}, dir, rounds);
    std::printf("| 1,000 lower-case names of 10,000 files | 10,000 missing names |\n|---|---|\n| %s | %s |\n",
                ms_text(f[0]).c_str(), ms_text(f[1]).c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
