// Listing an archive of 10,000 members, side by side in one run: vosko's
// listing (answered NS at its first More prompt and N at the view question,
// its local copy to /dev/null), `nomarch -lv` and `arc v`, each the best of
// five whole runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/door_run.h"

extern char** environ;

namespace {

constexpr int members = 10000;
constexpr int runs = 5;

// CRC-16 as ARC writes it (polynomial A001h, reflected), so that peers that
// look at it find the members sound.
uint16_t crc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

std::string archive_of_members() {
    std::string bytes;
    for (int i = 0; i < members; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", i);
        std::string data = "member " + std::to_string(i) + "\r\n";
        std::string entry = stored_member(name, data);
        uint16_t crc = crc16(data);
        entry[23] = char(crc & 0xFF);
        entry[24] = char(crc >> 8);
        bytes += entry;
    }
    return bytes + archive_end;
}

// Wall seconds of one whole run with the keys on standard input and the
// output thrown away; -1 when the program is missing or fails.
double run_once(const std::vector<std::string>& command, const std::string& keys, const std::string& dir) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    std::vector<std::string> texts = command;
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    double start = now_seconds();
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, texts[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    if (spawned != 0) {
        close(pipe_ends[1]);
        return -1;
    }
    send_all(pipe_ends[1], keys);
    close(pipe_ends[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    double seconds = now_seconds() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double best(const std::vector<std::string>& command, const std::string& keys, const std::string& dir) {
    double fastest = -1;
    for (int i = 0; i < runs; ++i) {
        double t = run_once(command, keys, dir);
        if (t < 0) return -1;
        if (fastest < 0 || t < fastest) fastest = t;
    }
    return fastest;
}

std::string milliseconds(double seconds) {
    if (seconds < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    return text;
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "vosko-listing-bench").string();
    std::filesystem::create_directories(dir);
    if (!write_file(dir + "/MANY.ARC", archive_of_members())) return 1;
    double vosko = best({VOSKO_BINARY, "MANY.ARC"}, "NS\rN\r", dir);
    double nomarch = best({"nomarch", "-lv", "MANY.ARC"}, "", dir);
    double arc = best({"arc", "v", "MANY.ARC"}, "", dir);
    std::printf("Listing an archive of %d members (best of %d whole runs)\n\n", members, runs);
    std::printf("| vosko | nomarch -lv | arc v |\n|---|---|---|\n| %s | %s | %s |\n", milliseconds(vosko).c_str(),
                milliseconds(nomarch).c_str(), milliseconds(arc).c_str());
    std::filesystem::remove_all(dir);
    return vosko < 0 ? 1 : 0;
}
