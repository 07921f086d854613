// The real English text the whole-process benchmarks show: documentation of
// installed packages (GNU manuals in info form, FAQs and manuals from
// /usr/share/doc), each file unpacked when it is gzipped, the licence nodes
// and tag tables of the manuals dropped (licence text repeats from manual
// to manual and packs unusually well), every line folded at its
// blanks to at most 79 columns (BENCH_COLUMNS sets another width) and ended
// with CR LF as DOS text files are, tabs expanded, typographic characters
// written in ASCII and other bytes dropped. The files are named here, in
// order; the text is pinned by them and by its SHA-256, which the
// benchmarks print. A file the machine does not carry is left out, and
// named as missing.
//
// Also real files for the listing: the first files, in name order, of a few
// folders of text every Debian system carries (which files they are hangs
// on the packages installed; the benchmark prints their SHA-256).
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline const char* const corpus_files[] = {
    "/usr/share/info/coreutils.info.gz",
    "/usr/share/info/gettext.info.gz",
    "/usr/share/info/wget.info.gz",
    "/usr/share/info/diffutils.info.gz",
    "/usr/share/info/sed.info.gz",
    "/usr/share/info/grep.info.gz",
    "/usr/share/info/find.info-1.gz",
    "/usr/share/info/find.info-2.gz",
    "/usr/share/info/gnupg.info-1.gz",
    "/usr/share/info/gnupg.info-2.gz",
    "/usr/share/info/nettle.info.gz",
    "/usr/share/info/rluserman.info.gz",
    "/usr/share/info/bzip2.info.gz",
    "/usr/share/info/gzip.info.gz",
    "/usr/share/info/ed.info.gz",
    "/usr/share/info/time.info.gz",
    "/usr/share/info/bc.info.gz",
    "/usr/share/doc/sed/sedfaq.txt.gz",
    "/usr/share/doc/lsof/00FAQ.gz",
    "/usr/share/doc/libpng16-16/libpng-manual.txt.gz",
    "/usr/share/doc/libjpeg62-turbo-dev/libjpeg.txt.gz",
    "/usr/share/doc/libslang2/slang.txt.gz",
    "/usr/share/doc/xproto/x11protocol.txt.gz",
};

// The file's bytes, through gzip -dc when its name ends in .gz; empty when
// it cannot be read.
inline std::string file_bytes(const std::string& path) {
    bool gzipped = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    std::string command = (gzipped ? "gzip -dc '" : "cat '") + path + "' 2>/dev/null";
    std::string bytes;
    if (FILE* p = popen(command.c_str(), "r")) {
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) bytes.append(block, n);
        if (pclose(p) != 0) bytes.clear();
    }
    return bytes;
}

// An info file without its licence nodes, its tag table and its indirect
// table (the parts after a 0x1F separator whose header names them); other
// files as they are.
inline std::string without_licence_nodes(const std::string& bytes) {
    if (bytes.find("\x1F\nFile: ") == std::string::npos) return bytes;
    std::string kept;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\x1F', at + 1);
        if (end == std::string::npos) end = bytes.size();
        std::string_view part(bytes.data() + at, end - at);
        std::string_view header = part.substr(0, part.find('\n', 2));
        bool dropped = header.find("License") != std::string_view::npos ||
                       header.find("Copying") != std::string_view::npos ||
                       part.substr(0, 12).find("Tag Table:") != std::string_view::npos ||
                       part.substr(0, 12).find("Indirect:") != std::string_view::npos;
        if (!dropped) kept.append(part);
        at = end;
    }
    return kept;
}

// One line of the source as ASCII: tabs expanded to the next multiple of 8,
// the UTF-8 of quotes, dashes, ellipses, bullets and no-break spaces as their
// ASCII forms, every other byte outside 32 to 126 dropped.
inline std::string ascii_line(std::string_view line) {
    struct {
        const char* utf8;
        const char* ascii;
    } static const marks[] = {
        {"\xE2\x80\x98", "'"},  {"\xE2\x80\x99", "'"},  {"\xE2\x80\x9C", "\""}, {"\xE2\x80\x9D", "\""},
        {"\xE2\x80\x94", "--"}, {"\xE2\x80\x93", "-"},  {"\xE2\x80\xA6", "..."}, {"\xE2\x80\xA2", "*"},
        {"\xC2\xA0", " "},      {"\xC2\xA9", "(C)"},    {"\xE2\x86\x92", "->"},
    };
    std::string out;
    for (size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\t') {
            out.append(8 - out.size() % 8, ' ');
            ++i;
            continue;
        }
        if (c >= 32 && c < 127) {
            out += char(c);
            ++i;
            continue;
        }
        bool mapped = false;
        for (const auto& m : marks) {
            std::string_view utf8 = m.utf8;
            if (line.substr(i, utf8.size()) == utf8) {
                out += m.ascii;
                i += utf8.size();
                mapped = true;
                break;
            }
        }
        if (!mapped) ++i;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The bytes folded at blanks to at most `columns` columns (a word longer
// than that is cut), each line ended with CR LF.
inline std::string folded_text(const std::string& bytes, size_t columns) {
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = ascii_line(std::string_view(bytes).substr(at, end - at));
        at = end + 1;
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            size_t next = cut;
            if (cut == std::string::npos || cut == 0) cut = next = columns;
            while (cut > 0 && line[cut - 1] == ' ') --cut;
            out.append(line, 0, cut);
            out += "\r\n";
            while (next < line.size() && line[next] == ' ') ++next;
            line.erase(0, next);
        }
        out += line;
        out += "\r\n";
    }
    return out;
}

struct real_text {
    std::string text;
    size_t columns = 79;
    std::vector<std::string> files;    // those read, in order
    std::vector<std::string> missing;  // those the machine does not carry
};

inline real_text real_text_corpus() {
    real_text corpus;
    if (const char* width = std::getenv("BENCH_COLUMNS"); width && std::atoi(width) >= 20)
        corpus.columns = size_t(std::atoi(width));
    for (const char* path : corpus_files) {
        std::string bytes = file_bytes(path);
        if (bytes.empty()) {
            corpus.missing.push_back(path);
            continue;
        }
        corpus.files.push_back(path);
        corpus.text += folded_text(without_licence_nodes(bytes), corpus.columns);
    }
    return corpus;
}

// The first `lines` lines of the text, or all of it.
inline std::string first_lines(const std::string& text, size_t lines) {
    size_t at = 0;
    for (size_t n = 0; n < lines && at < text.size(); ++n) {
        size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return text.substr(0, at);
}

// The text, then again from its start, in whole lines until at least
// `bytes` bytes.
inline std::string repeated_text(const std::string& text, size_t bytes) {
    std::string out;
    if (text.empty()) return out;
    while (out.size() + text.size() <= bytes) out += text;
    if (out.size() < bytes) {
        size_t end = text.find('\n', bytes - out.size());
        out.append(text, 0, end == std::string::npos ? text.size() : end + 1);
    }
    return out;
}

// The SHA-256 of a file, as sha256sum prints it ("-" when it cannot).
inline std::string sha256_of_file(const std::string& path) {
    std::string digest = "-";
    if (FILE* p = popen(("sha256sum '" + path + "' 2>/dev/null").c_str(), "r")) {
        char hex[65] = {};
        if (std::fscanf(p, "%64s", hex) == 1) digest = hex;
        pclose(p);
    }
    return digest;
}

// Up to `count` regular files of 1 byte to 16 KiB, in name order within
// each folder, the folders in turn: manuals, notes and licences of the
// installed packages, C headers, Perl modules.
inline std::vector<std::string> real_files(size_t count) {
    const char* folders[] = {"/usr/share/doc", "/usr/include", "/usr/share/perl"};
    constexpr off_t largest = 16 * 1024;
    std::vector<std::string> files;
    for (const char* folder : folders) {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            struct stat st {};
            if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= largest)
                found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        for (auto& f : found) {
            if (files.size() == count) return files;
            files.push_back(f);
        }
    }
    return files;
}
