// vosko-differential: two builds of the program taken through the same
// visits, and everything each visit leaves compared byte for byte: the local
// transcript on standard output, standard error, the exit code and, for a
// caller on a socket, every byte the caller received. A change that is to
// leave behaviour alone (a faster path) is checked against the build before
// it.
//
// The visits: members of every method made by the test encoder from texts
// of every kind (generated prose, skewed letters, every line byte, real
// English where the machine carries it, and texts shaped for the edges:
// lines about the screen's width and the filter's limit, runs and markers
// across the 512-byte buffer, controls and Ctrl-Z, the refusal and the line
// limit inside a decoded string), viewed non-stop, page by page, stopped at
// a More prompt (and a run after it that repeats what the run-length stage
// last passed on), silently and twice; the same members cut at every length
// (or at many), with bytes changed, with sizes that lie, with damaged trees
// and headers; listings of many members; and some of it with a caller on a
// socket who types the answers.
//
// Usage: vosko-differential REFERENCE CANDIDATE [-j JOBS] [-o FINDINGS] [-q]
// -q runs a smaller set. Each visit that differs is named, and its archives,
// keys and both transcripts are written under FINDINGS (default
// differential-findings); one that differs only now and then (run again,
// both builds give one outcome) is named as unsteady. The exit code is 0
// when no visit differs steadily, 1 when any does, 2 on a usage error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/real_text.h"
#include "tests/encoder/crc16.h"
#include "tests/encoder/member_encoder.h"
#include "tests/support/arc_builder.h"
#include "tests/support/generated_text.h"
#include "tests/support/run_program.h"

extern char** environ;

namespace {

struct visit {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // archive names and their bytes
    std::vector<std::string> args;                           // options and archive names
    std::string keys;  // standard input's keys; with a caller, what the caller types
    bool caller = false;
};

struct outcome {
    std::string output, errors, received;
    int exit_code = -1;
};

// A small linear congruential generator: the same visits everywhere.
struct dice {
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// ---- running a visit -------------------------------------------------------

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The visit with a caller on a socket (descriptor 3, VOSKO_LINE=fd:3, -P1
// first): the keys are what the caller types, the local keyboard is
// /dev/null, and the caller reads all it is sent until the door ends.
outcome run_with_caller(const std::string& program, const visit& v, const std::string& dir) {
    outcome result;
    int pair[2], out_pipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return result;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    char error_name[] = "/tmp/vosko-differential-XXXXXX";
    int error_fd = mkostemp(error_name, O_CLOEXEC);
    if (error_fd >= 0) unlink(error_name);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);

    std::vector<std::string> argv_text{program, "-P1"};
    argv_text.insert(argv_text.end(), v.args.begin(), v.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = merged_environment({"VOSKO_LINE=fd:3", "VOSKO_CALLER_CHARSET"});
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    if (error_fd >= 0) posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    close(out_pipe[1]);
    close(null_fd);
    if (spawned != 0) {
        close(pair[0]);
        close(out_pipe[0]);
        return result;
    }
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    size_t typed = 0;
    bool output_open = true, line_open = true;
    int64_t deadline = now_ms() + 60000;
    char buffer[65536];
    while ((output_open || line_open) && now_ms() < deadline) {
        pollfd fds[2] = {{out_pipe[0], short(output_open ? POLLIN : 0), 0},
                         {pair[0], short(POLLIN | (typed < v.keys.size() ? POLLOUT : 0)), 0}};
        if (!line_open) fds[1].events = 0;
        int n = poll(fds, 2, 1000);
        if (n < 0 && errno == EINTR) continue;
        if (output_open && fds[0].revents) {
            ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
            if (got > 0) result.output.append(buffer, size_t(got));
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) output_open = false;
        }
        if (line_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t got = read(pair[0], buffer, sizeof buffer);
            if (got > 0) result.received.append(buffer, size_t(got));
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) line_open = false;
        }
        if (line_open && (fds[1].revents & POLLOUT) && typed < v.keys.size()) {
            ssize_t put = write(pair[0], v.keys.data() + typed, v.keys.size() - typed);
            if (put > 0) typed += size_t(put);
        }
    }
    if (output_open || line_open) {
        kill(pid, SIGKILL);
        result.errors = "(the visit did not end within 60 s)\n";
    }
    close(pair[0]);
    close(out_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (error_fd >= 0) {
        for (ssize_t got; (got = pread(error_fd, buffer, sizeof buffer, off_t(result.errors.size()))) > 0;)
            result.errors.append(buffer, size_t(got));
        close(error_fd);
    }
    return result;
}

outcome run_visit(const std::string& program, const visit& v, const std::string& dir) {
    if (v.caller) return run_with_caller(program, v, dir);
    program_run run = run_program(program, v.args, v.keys, {"VOSKO_LINE", "VOSKO_CALLER_CHARSET"}, dir);
    outcome result;
    result.output = run.output;
    result.errors = run.errors;
    result.exit_code = run.exit_code;
    return result;
}

long first_difference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

// What differs between the two outcomes, or empty.
std::string difference(const outcome& a, const outcome& b) {
    std::string d;
    auto part = [&](const char* name, const std::string& x, const std::string& y) {
        long at = first_difference(x, y);
        if (at >= 0)
            d += std::string(" ") + name + " from byte " + std::to_string(at) + " (" + std::to_string(x.size()) +
                 " and " + std::to_string(y.size()) + " bytes)";
    };
    part("transcript", a.output, b.output);
    part("standard error", a.errors, b.errors);
    part("caller's bytes", a.received, b.received);
    if (a.exit_code != b.exit_code)
        d += " exit codes " + std::to_string(a.exit_code) + " and " + std::to_string(b.exit_code);
    return d;
}

void keep_finding(const std::string& findings, size_t index, const visit& v, const outcome& a, const outcome& b) {
    std::string dir = findings + "/visit-" + std::to_string(index);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (const auto& [name, bytes] : v.files) write_file(dir + "/" + name, bytes);
    std::string args;
    for (const auto& arg : v.args) args += arg + "\n";
    write_file(dir + "/args", std::string(v.caller ? "(a caller on fd:3, -P1 first)\n" : "") + args);
    write_file(dir + "/keys", v.keys);
    write_file(dir + "/reference.out", a.output + "\n--- standard error ---\n" + a.errors + "\n--- caller ---\n" +
                                           a.received + "\n--- exit " + std::to_string(a.exit_code) + "\n");
    write_file(dir + "/candidate.out", b.output + "\n--- standard error ---\n" + b.errors + "\n--- caller ---\n" +
                                           b.received + "\n--- exit " + std::to_string(b.exit_code) + "\n");
}

// ---- the visits ------------------------------------------------------------

const std::string next_member_text = "the next member\r\n";

std::string member_data(int method, const std::string& text) {
    return method == 1 ? text : *encode_member(uint8_t(method == 1 ? 2 : method), text);
}

arc_member member_of(int method, const std::string& name, const std::string& stored, const std::string& text) {
    arc_member m;
    m.method = uint8_t(method);
    m.name = name;
    m.data = stored;
    m.uncompressed_size = int32_t(text.size());
    m.crc = arc_crc16(text);
    return m;
}

// An archive of the member (stored bytes as given) and a stored member after it.
std::string archive_of(int method, const std::string& stored, const std::string& text) {
    arc_member next = member_of(2, "NEXT.TXT", next_member_text, next_member_text);
    return arc_entry(member_of(method, "TEXT.TXT", stored, text)) + arc_entry(next) + arc_end();
}

struct keys_case {
    const char* what;
    std::vector<std::string> options;
    std::string keys;
};

std::string enters(int n) { return std::string(size_t(n), '\r'); }

const std::vector<keys_case>& every_keys() {
    static const std::vector<keys_case> cases = {
        {"non-stop", {"-M32000"}, "\r\rV\rNS\r\r\r"},
        {"page by page", {}, "\r\rV\r" + enters(40)},
        {"N at the first More", {}, "\r\rV\rN\r\r\r"},
        {"silent past 999 lines", {"-L32767", "-M32767"}, "\r\rV\r\r\r"},
        {"twice", {"-M32000"}, "\r\rV\rNS\rV\rNS\r\r\r"},
        {"three lines", {"-M3"}, "\r\rV\r\r\r"},
        {"pages of five, 40 lines", {"-L5", "-M40"}, "\r\rV\r\r\rY\rNS\r\r\r"},
        {"pages of one", {"-L1", "-M9"}, "\r\rV\r" + enters(12)},
    };
    return cases;
}

const std::vector<keys_case>& damage_keys() {
    static const std::vector<keys_case> cases = {
        {"non-stop", {"-M32000"}, "\r\rV\rNS\rV\rNS\r\r\r"},
        {"page by page", {"-L9"}, "\r\rV\r" + enters(30)},
    };
    return cases;
}

void add_views(std::vector<visit>& visits, const std::string& what, const std::string& archive,
               const std::vector<keys_case>& keys, bool with_caller = false) {
    for (const auto& k : keys) {
        visit v;
        v.what = what + ", " + k.what;
        v.files = {{"A.ARC", archive}};
        v.args = k.options;
        v.args.push_back("A.ARC");
        v.keys = k.keys;
        visits.push_back(v);
        if (with_caller) {
            v.what += ", a caller typing";
            v.caller = true;
            v.keys += "\x03";  // the end of the visit once the answers are used
            visits.push_back(v);
        }
    }
}

// Lines of letters of the given lengths, each ended by `end`.
std::string lines_of(const std::vector<int>& lengths, const std::string& end) {
    std::string out;
    for (int length : lengths) {
        for (int i = 0; i < length; ++i) out += char('a' + i % 23);
        out += end;
    }
    return out;
}

// Texts shaped for the edges of the fast paths.
std::vector<std::pair<std::string, std::string>> shaped_texts() {
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<int> widths = {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 77, 78, 79, 80, 81, 82,
                               95, 127, 128, 129, 159, 160, 161, 198, 199, 200, 201, 240};
    texts.push_back({"lines about every width, CR LF", lines_of(widths, "\r\n")});
    texts.push_back({"lines about every width, LF", lines_of(widths, "\n")});
    texts.push_back({"lines about every width, CR", lines_of(widths, "\r")});
    texts.push_back({"lines about every width, CR CR LF", lines_of(widths, "\r\r\n")});
    std::string many_short;
    for (int i = 0; i < 900; ++i) many_short += i % 7 == 0 ? "\r\n" : "ab\r\n";
    texts.push_back({"many short lines", many_short});
    std::string blank_lines(1500, '\n');
    texts.push_back({"nothing but line feeds", "x\n" + blank_lines});
    std::string tabs;
    for (int i = 0; i < 300; ++i) tabs += std::string(size_t(i % 11), 'a') + "\t" + std::string(size_t(i % 5), 'b') + "\b\tc" + std::string(size_t(i % 70), 'd') + "\r\n";
    texts.push_back({"tabs and backspaces", tabs});
    std::string high;
    for (int i = 0; i < 400; ++i) {
        for (int j = 0; j < 20 + i % 60; ++j) high += char(128 + (i * 7 + j) % 128);
        high += "\r\n";
    }
    texts.push_back({"bytes 128 to 255", high});
    std::string controls = lines_of({40, 40, 40}, "\r\n");
    for (int i = 0; i < 50; ++i) controls += char(1 + i % 7) + std::string("ok\r\n");
    texts.push_back({"fifty controls", controls + lines_of({30, 30}, "\r\n")});
    texts.push_back({"fifty-one controls", controls + "\x01" + lines_of({30, 30, 30, 30}, "\r\n")});
    texts.push_back({"fifty-one controls at the end", controls + lines_of({30}, "\r\n") + "\x02\x02\x02"});
    std::string long_line = lines_of({60, 60, 60, 60, 60}, "\r\n") + std::string(450, 'L') + "\r\n" + lines_of({60, 60}, "\r\n");
    texts.push_back({"a long line after short ones", long_line});
    texts.push_back({"a long line at the end", lines_of({60, 60}, "\r\n") + std::string(205, 'L')});
    texts.push_back({"Ctrl-Z in the middle", lines_of({50, 50, 50}, "\r\n") + "half\x1A" + lines_of({50, 50}, "\r\n")});
    texts.push_back({"Ctrl-Z first", "\x1A" + lines_of({50, 50}, "\r\n")});
    texts.push_back({"no line end at all", std::string(150, 'q')});
    texts.push_back({"a partial last line", lines_of({70, 70, 70}, "\r\n") + "the end without a line feed"});
    std::string runs;
    dice d{99};
    for (int i = 0; i < 700; ++i) {
        runs += std::string(size_t(d.next(40)), char('a' + d.next(26)));
        runs += std::string(size_t(1 + d.next(300)), d.next(5) == 0 ? '\x90' : ' ');
        runs += d.next(3) == 0 ? "\r\n" : "-";
    }
    texts.push_back({"runs and markers", runs});
    // Runs, markers and line ends placed about the 512-byte buffer's edges.
    for (int shift : {0, 1, 2, 3, 5, 8}) {
        std::string edge;
        while (edge.size() < 4000) {
            size_t to_edge = 512 - (edge.size() + size_t(shift)) % 512;
            edge += std::string(to_edge > 3 ? to_edge - 3 : to_edge, 'e');
            edge += d.next(2) ? "\r\n" : "\x90";
            edge += std::string(size_t(3 + d.next(200)), 'r');
            edge += "\r\n";
        }
        texts.push_back({"line ends and runs about the buffer's edge, shift " + std::to_string(shift), edge});
    }
    return texts;
}

// Real English: the benchmarks' text where the machine carries it, cut.
std::vector<std::pair<std::string, std::string>> real_texts(bool quick) {
    std::vector<std::pair<std::string, std::string>> texts;
    std::string bytes = file_bytes(corpus_files[0]);
    if (bytes.empty()) return texts;
    std::string folded = folded_text(without_licence_nodes(bytes), 79);
    texts.push_back({"real text, 79 columns", first_lines(folded, quick ? 1500 : 6000)});
    texts.push_back({"real text, 100 columns", first_lines(folded_text(without_licence_nodes(bytes), 100), 1500)});
    texts.push_back({"real text in LF lines", [&] {
                         std::string lf = first_lines(folded, 1200);
                         std::string out;
                         for (char c : lf)
                             if (c != '\r') out += c;
                         return out;
                     }()});
    return texts;
}

std::vector<std::pair<std::string, std::string>> generated_texts(bool quick) {
    std::vector<std::pair<std::string, std::string>> texts = {
        {"generated prose, small", generated_text(text_kind::prose, 300, 1)},
        {"generated prose", generated_text(text_kind::prose, quick ? 20000 : 90000, 2)},
        {"skewed letters", generated_text(text_kind::skewed, 30000, 3)},
        {"every line byte", generated_text(text_kind::every_byte, 40000, 4)},
    };
    if (!quick) texts.push_back({"generated prose, large", generated_text(text_kind::prose, 600000, 5)});
    return texts;
}

void sound_members(std::vector<visit>& visits, bool quick) {
    std::vector<std::pair<std::string, std::string>> texts = generated_texts(quick);
    for (auto& t : shaped_texts()) texts.push_back(t);
    for (auto& t : real_texts(quick)) texts.push_back(t);
    for (const auto& [name, text] : texts) {
        for (int method = 1; method <= 9; ++method) {
            std::string what = name + ", method " + std::to_string(method);
            bool large = text.size() > 100000;
            std::vector<keys_case> keys = every_keys();
            if (large) keys.resize(4);
            add_views(visits, what, archive_of(method, member_data(method, text), text), keys,
                      !quick && !large && size_t(method % 3) == text.size() % 3);
        }
    }
}

// The cut lengths of stored data: every one when it is short, else the
// first and last hundred and many between.
std::vector<size_t> cut_lengths(size_t size, bool quick) {
    std::vector<size_t> lengths;
    size_t every = quick ? 200 : 700;
    for (size_t n = 0; n < size; ++n)
        if (size <= every || n < 100 || n + 100 >= size || n % (size / every + 1) == 0) lengths.push_back(n);
    return lengths;
}

void damaged_members(std::vector<visit>& visits, bool quick) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"prose", generated_text(text_kind::prose, 1500, 21)},
        {"every line byte", generated_text(text_kind::every_byte, 1200, 22)},
    };
    dice d{2024};
    for (const auto& [name, text] : texts) {
        for (int method = 1; method <= 9; ++method) {
            std::string stored = member_data(method, text);
            std::string what = name + ", method " + std::to_string(method);
            std::vector<size_t> lengths = cut_lengths(stored.size(), quick);
            for (size_t i = 0; i < lengths.size(); ++i) {
                std::vector<keys_case> keys = damage_keys();
                if (i % 5 != 0) keys.resize(1);
                add_views(visits, what + " cut at " + std::to_string(lengths[i]),
                          archive_of(method, stored.substr(0, lengths[i]), text), keys, !quick && i % 37 == 0);
            }
            for (int flip = 0; flip < (quick ? 12 : 60); ++flip) {
                std::string damaged = stored;
                int changes = 1 + int(d.next(4));
                for (int c = 0; c < changes && !damaged.empty(); ++c) {
                    size_t at = d.next(uint32_t(damaged.size()));
                    damaged[at] = char(d.next(3) == 0 ? (d.next(2) ? 0x00 : 0xFF) : damaged[at] ^ char(1 + d.next(255)));
                }
                add_views(visits, what + " with bytes changed, " + std::to_string(flip), archive_of(method, damaged, text),
                          damage_keys());
            }
            // Sizes that lie: the member runs into the next one or past the file's end.
            for (int32_t more : {1, 2, 9, 10, 11, 12, 300, 100000}) {
                arc_member m = member_of(method, "TEXT.TXT", stored, text);
                m.stored_size = int32_t(stored.size()) + more;
                arc_member next = member_of(2, "NEXT.TXT", next_member_text, next_member_text);
                add_views(visits, what + " claiming " + std::to_string(more) + " bytes more",
                          arc_entry(m) + arc_entry(next) + arc_end(), damage_keys());
                add_views(visits, what + " claiming " + std::to_string(more) + " bytes more, no end marker",
                          arc_entry(m), {damage_keys()[0]});
            }
        }
    }
    // Squeezed trees: counts out of range, children beyond the tree or below
    // the end-of-file leaf, leaves of symbols above 256.
    std::string text = generated_text(text_kind::prose, 3000, 23);
    std::string stored = member_data(4, text);
    int nodes = uint8_t(stored[0]) | uint8_t(stored[1]) << 8;
    for (int count : {0, 1, nodes - 1, nodes + 1, 256, 257, -1, 300}) {
        std::string damaged = stored;
        damaged[0] = char(count & 0xFF);
        damaged[1] = char((count >> 8) & 0xFF);
        add_views(visits, "squeezed, node count " + std::to_string(count), archive_of(4, damaged, text), damage_keys());
    }
    for (int variant = 0; variant < (quick ? 15 : 80); ++variant) {
        std::string damaged = stored;
        size_t at = 2 + 2 * d.next(uint32_t(2 * nodes));
        int child = std::vector<int>{nodes, nodes + 5, 256, 300, -258, -300, -32768, 0, 1}[d.next(9)];
        damaged[at] = char(child & 0xFF);
        damaged[at + 1] = char((child >> 8) & 0xFF);
        add_views(visits, "squeezed, child " + std::to_string(child) + " at " + std::to_string(at),
                  archive_of(4, damaged, text), damage_keys());
    }
    // Method 8's width byte, and every method number on a stored text.
    for (int width : {0, 11, 13, 255}) {
        std::string damaged = member_data(8, text);
        damaged[0] = char(width);
        add_views(visits, "method 8, width byte " + std::to_string(width), archive_of(8, damaged, text), damage_keys());
    }
    for (int method = 0; method <= 12; ++method)
        add_views(visits, "stored text under method " + std::to_string(method), archive_of(method, text, text),
                  {damage_keys()[0]});
}

// A limit or a refusal inside one decoded string: texts of short lines that
// LZW codes take many lines at a time, with the line limit at each count.
void limits_inside_strings(std::vector<visit>& visits, bool quick) {
    std::string short_lines;
    for (int i = 0; i < 400; ++i) short_lines += i % 3 ? "a\r\n" : "a\n";
    std::string refusals = short_lines + std::string(230, 'z') + "\r\n" + short_lines;
    std::string controls = short_lines;
    for (int i = 0; i < 60; ++i) controls += "\x05\n";
    controls += short_lines;
    for (int method = 1; method <= 9; ++method) {
        for (int limit = 1; limit <= (quick ? 6 : 25); ++limit) {
            visit v;
            v.what = "short lines, method " + std::to_string(method) + ", -M" + std::to_string(limit);
            v.files = {{"A.ARC", archive_of(method, member_data(method, short_lines), short_lines)}};
            v.args = {"-M" + std::to_string(limit), "-L" + std::to_string(2 + limit % 5), "A.ARC"};
            v.keys = "\r\rV\r" + enters(20);
            visits.push_back(v);
        }
        visit no_time;
        no_time.what = "short lines, method " + std::to_string(method) + ", no time left";
        no_time.files = {{"A.ARC", archive_of(method, member_data(method, short_lines), short_lines)}};
        no_time.args = {"-T0", "A.ARC", "-T1", "A.ARC"};
        no_time.keys = "\r\rV\r" + enters(20);
        visits.push_back(no_time);
        add_views(visits, "a refusal after short lines, method " + std::to_string(method),
                  archive_of(method, member_data(method, refusals), refusals), every_keys());
        add_views(visits, "sixty controls after short lines, method " + std::to_string(method),
                  archive_of(method, member_data(method, controls), controls), every_keys());
    }
}

// What a decoder still does after a stop: a member stopped at a More prompt
// at every page length, then a packed member that begins with a run of the
// value the run-length stage last passed on.
void after_a_stop(std::vector<visit>& visits, bool quick) {
    std::string text = generated_text(text_kind::prose, 9000, 41) + generated_text(text_kind::every_byte, 3000, 42);
    std::string runs = "\x90\x07 after the stop\r\n";
    for (int method = 1; method <= 9; ++method) {
        std::string archive = arc_entry(member_of(method, "TEXT.TXT", member_data(method, text), text)) +
                              arc_entry(member_of(3, "RUNS.TXT", runs, runs)) + arc_end();
        for (int page = 2; page <= (quick ? 6 : 40); ++page) {
            visit v;
            v.what = "method " + std::to_string(method) + " stopped after " + std::to_string(page - 1) +
                     " lines, then a run";
            v.files = {{"A.ARC", archive}};
            v.args = {"-L" + std::to_string(page), "A.ARC"};
            v.keys = "\r\rV\rN\r\rV\r\r\r";
            visits.push_back(v);
        }
    }
}

// Listings: many members of every method, junk before a marker, headers cut.
void listings(std::vector<visit>& visits) {
    std::string many;
    for (int i = 0; i < 300; ++i) {
        int method = 2 + i % 8;
        std::string text = "member " + std::to_string(i) + " " + std::string(size_t(i % 50), 'm') + "\r\n";
        many += arc_entry(member_of(method, "M" + std::to_string(i) + ".TXT", member_data(method, text), text));
    }
    const std::vector<keys_case> listing_keys = {
        {"listed non-stop", {}, "NS\rN\r"},
        {"listed page by page", {}, enters(20) + "N\r"},
        {"listed, then the members viewed", {"-M32000"}, "NS\r\r\r" + std::string(40, 'V') + enters(40)},
        {"listed in pages of three", {"-L3"}, "\rY\r\rN\r"},
    };
    add_views(visits, "300 members", many + arc_end(), listing_keys, true);
    add_views(visits, "300 members, no end marker", many, listing_keys);
    add_views(visits, "99 junk bytes before a member", std::string(99, 'j') + many + arc_end(), listing_keys);
    add_views(visits, "100 junk bytes before a member", std::string(100, 'j') + many + arc_end(), listing_keys);
    for (size_t cut : {1, 2, 10, 28, 29, 30, 100}) {
        std::string first = arc_entry(member_of(2, "A.TXT", "abc\r\n", "abc\r\n"));
        add_views(visits, "a header cut at " + std::to_string(cut), first + many.substr(0, cut), listing_keys);
    }
    // Several archives, one missing.
    visit v;
    v.what = "three archives, one missing";
    std::string text = generated_text(text_kind::prose, 5000, 31);
    v.files = {{"ONE.ARC", archive_of(8, member_data(8, text), text)}, {"TWO.ARC", archive_of(4, member_data(4, text), text)}};
    v.args = {"-M32000", "ONE", "GONE", "two.arc"};
    v.keys = "\r\rV\rNS\r\r\r\r\rV\rNS\r\r\r";
    visits.push_back(v);
}

std::vector<visit> all_visits(bool quick) {
    std::vector<visit> visits;
    sound_members(visits, quick);
    damaged_members(visits, quick);
    limits_inside_strings(visits, quick);
    after_a_stop(visits, quick);
    listings(visits);
    return visits;
}

// ---- the run ---------------------------------------------------------------

bool same_outcome(const outcome& a, const outcome& b) { return difference(a, b).empty(); }

// A door that ends before it has read every key makes the keys' write fail:
// that is EPIPE here, not the end of the run. A handler, not SIG_IGN, so
// that the doors started still get the signal's default.
void on_broken_pipe(int) {}

// Runs the visits numbered worker, worker + jobs, ... and writes a line per
// visit that differs to report; returns how many differed. A visit whose
// outcome differs is run again by both: when the two builds then give one
// outcome between them, the visit is unsteady (its outcome hangs on timing,
// as a caller's typing can) and is reported as such, not counted.
int run_share(const std::vector<visit>& visits, const std::string& reference, const std::string& candidate,
              size_t worker, size_t jobs, const std::string& findings, FILE* report) {
    int differing = 0;
    for (size_t i = worker; i < visits.size(); i += jobs) {
        const visit& v = visits[i];
        std::string dir = make_scratch();
        for (const auto& [name, bytes] : v.files) write_file(dir + "/" + name, bytes);
        outcome a = run_visit(reference, v, dir);
        outcome b = run_visit(candidate, v, dir);
        std::string d = difference(a, b);
        bool unsteady = false;
        for (int again = 0; !d.empty() && !unsteady && again < 2; ++again) {
            outcome a2 = run_visit(reference, v, dir), b2 = run_visit(candidate, v, dir);
            unsteady = same_outcome(a2, b2) || same_outcome(a, b2) || same_outcome(a2, b);
        }
        remove_scratch(dir);
        if (d.empty()) continue;
        keep_finding(findings, i, v, a, b);
        std::fprintf(report, "visit %zu (%s):%s%s\n", i, v.what.c_str(), d.c_str(),
                     unsteady ? " (unsteady: run again, both builds gave one outcome)" : "");
        std::fflush(report);
        if (!unsteady) ++differing;
    }
    return differing;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    size_t jobs = 1;
    bool quick = false;
    std::string findings = "differential-findings";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-j" && i + 1 < argc) {
            jobs = size_t(std::max(1, std::atoi(argv[++i])));
        } else if (a == "-o" && i + 1 < argc) {
            findings = argv[++i];
        } else if (a == "-q") {
            quick = true;
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: vosko-differential REFERENCE CANDIDATE [-j JOBS] [-o FINDINGS] [-q]\n");
        return 2;
    }
    for (auto& p : paths) p = std::filesystem::absolute(p).string();
    struct sigaction broken {};
    broken.sa_handler = on_broken_pipe;
    sigaction(SIGPIPE, &broken, nullptr);
    std::vector<visit> visits = all_visits(quick);
    size_t callers = 0;
    for (const auto& v : visits) callers += v.caller;
    std::printf("%zu visits (%zu with a caller), each by %s and %s\n", visits.size(), callers, paths[0].c_str(),
                paths[1].c_str());
    std::fflush(stdout);
    std::error_code error;
    std::filesystem::remove_all(findings, error);
    std::vector<pid_t> workers;
    for (size_t w = 0; w < jobs; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            int differing = run_share(visits, paths[0], paths[1], w, jobs, findings, stdout);
            std::fflush(stdout);
            _exit(differing > 0 ? 1 : 0);
        }
        workers.push_back(pid);
    }
    bool same = true;
    for (size_t w = 0; w < workers.size(); ++w) {
        int status = 0;
        while (waitpid(workers[w], &status, 0) < 0 && errno == EINTR) {
        }
        same = same && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            std::printf("worker %zu did not finish its visits (%s %d)\n", w, WIFEXITED(status) ? "exit" : "signal",
                        WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    }
    std::printf(same ? "Every visit the same.\n" : "Visits differ: see %s.\n", findings.c_str());
    return same ? 0 : 1;
}
