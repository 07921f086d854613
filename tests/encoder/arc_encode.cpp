// arc-encode: appends members to an ARC archive (made when missing) in the
// methods the test encoder writes. Usage: arc-encode ARCHIVE METHOD:FILE[=NAME] ...
// Each member takes its file's modification time, and its base name unless
// NAME is given.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/encoder/crc16.h"
#include "tests/encoder/member_encoder.h"
#include "tests/support/arc_builder.h"

namespace {

// The archive's entries without its end marker.
std::string entries_of(const std::string& path) {
    std::string bytes = read_whole_file(path);
    // The end marker is the last two bytes. Cutting it lets new entries follow the old ones, and
    // main puts one marker back after the last. Anything shorter than two bytes is kept as it is.
    if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, arc_end()) == 0) bytes.resize(bytes.size() - 2);
    return bytes;
}

void set_dos_time(arc_member& m, const std::string& path) {
    struct stat st {};
    // When stat fails, the member keeps the date and time it already had.
    if (stat(path.c_str(), &st) != 0) return;
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    // tm_year counts from 1900 and DOS from 1980, hence the 80. 15 March 1995 gives 15 << 9 | 3 <<
    // 5 | 15 = 0x1E6F.
    m.date = uint16_t(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // Five bits hold the seconds, so they are halved: 13:45:30 gives 13 << 11 | 45 << 5 | 15 =
    // 0x6DAF.
    m.time = uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: arc-encode ARCHIVE METHOD:FILE[=NAME] ...\n");
        return 2;
    }
    std::string archive = argv[1];
    std::string out = entries_of(archive);
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        size_t colon = argument.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "arc-encode: %s is not METHOD:FILE[=NAME]\n", argument.c_str());
            return 2;
        }
        int method = std::atoi(argument.substr(0, colon).c_str());
        std::string path = argument.substr(colon + 1);
        // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole path is the
        // name.
        std::string name = path.substr(path.find_last_of('/') + 1);
        size_t equals = path.find('=');
        if (equals != std::string::npos) {
            name = path.substr(equals + 1);
            path.resize(equals);
        }
        std::string original = read_whole_file(path);
        std::optional<std::string> stored = encode_member(uint8_t(method), original);
        if (!stored) {
            std::fprintf(stderr, "arc-encode: method %d is not written here\n", method);
            return 2;
        }
        arc_member m;
        m.method = uint8_t(method);
        m.name = name;
        m.data = *stored;
        m.uncompressed_size = int32_t(original.size());
        m.crc = arc_crc16(original);
        set_dos_time(m, path);
        out += arc_entry(m);
    }
    // The archive is written once, after the last member is encoded, so an early return leaves the
    // old one untouched.
    write_file(archive, out + arc_end());
    return 0;
}
