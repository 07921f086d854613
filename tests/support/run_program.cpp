// Child processes for scenario tests.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Runs a child program to its end and gathers what it wrote and how it exited. Input and output go
// through pipes served by one poll loop, and the exit status is collected only after the output
// has ended. The environment is put together first, from the test's own and the caller's changes.
// The other functions here build on that run, cut its transcript into lines, or read a shell
// command through popen.
extern char** environ;

// Names are compared up to the first '='. With A=0, B=2 and C=3 inherited, the extras A=1 and B
// give C=3, A=1: the inherited entries that remain come first, then the new values.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& x : extra)
        if (x.find('=') != std::string::npos) env.push_back(x);  // a bare NAME unsets it
    return env;
}

program_run run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::string& input, const std::vector<std::string>& env,
                        const std::string& cwd) {
    program_run result;
    int in_pipe[2], out_pipe[2];
    // Close-on-exec: the program gets only its own ends, as 0 and 1, and no
    // other program started meanwhile holds them open.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return result;

    // The pointer arrays point into these strings, so each text vector is filled before its
    // pointers are taken and must live until the spawn; growing it later could move the strings.
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = merged_environment(env);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Standard error goes to an unlinked file, read once the program has ended.
    char error_name[] = "/tmp/vosko-errors-XXXXXX";
    int error_fd = mkostemp(error_name, O_CLOEXEC);
    if (error_fd >= 0) unlink(error_name);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // Without the temporary file the child keeps the test's own standard error, and errors stays
    // empty.
    if (error_fd >= 0) posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If the test kept the output pipe's writing end, the
    // read below would never see the end of the output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (spawned != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        if (error_fd >= 0) close(error_fd);
        return result;
    }

    // Feed the keys and read the transcript at once, so neither pipe fills.
    size_t written = 0;
    // Poll may report room for only part of the input. A blocking write of the rest would stall
    // here while the child waits for its output to be read.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    // With nothing to send, closing at once lets the child see the end of its input.
    if (input.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
        int n = poll(fds, in_pipe[1] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        // Any event leads to a read, a bare hang-up too: the read then returns 0, which is what
        // ends the loop.
        if (fds[0].revents) {
            ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            result.output.append(buffer, size_t(got));
        }
        if (in_pipe[1] >= 0 && fds[1].revents) {
            ssize_t put = write(in_pipe[1], input.data() + written, input.size() - written);
            if (put > 0) written += size_t(put);
            // A full pipe or a signal leaves the count alone, and the next round tries again. Any
            // other error counts the input as sent, so that the pipe is closed while the output is
            // still read.
            if (put < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
            if (written == input.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    // Still open when the output ended before all the input was taken.
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(out_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (error_fd >= 0) {
        // The child shares this descriptor's file offset and leaves it behind what it wrote, so
        // the reads name their own offset, starting at 0 and growing with the text collected.
        for (ssize_t got; (got = pread(error_fd, buffer, sizeof buffer, off_t(result.errors.size()))) > 0;)
            result.errors.append(buffer, size_t(got));
        close(error_fd);
    }
    return result;
}

program_run run_vosko_binary(const std::vector<std::string>& args, const std::string& keys,
                             const std::vector<std::string>& env, const std::string& cwd) {
    // The bare names remove only inherited entries, so a NAME=VALUE for the same name in env still
    // reaches the program.
    std::vector<std::string> settings{"VOSKO_LINE", "VOSKO_CALLER_CHARSET"};
    settings.insert(settings.end(), env.begin(), env.end());
    return run_program(VOSKO_BINARY, args, keys, settings, cwd);
}

std::vector<std::string> transcript_lines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\r\nb" gives "a" and "b", while "a\r\n" gives only "a": a closing CR LF adds no empty
    // line, but two in a row do.
    for (size_t at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", start)) {
        lines.push_back(output.substr(start, at - start));
        start = at + 2;
    }
    if (start < output.size()) lines.push_back(output.substr(start));
    return lines;
}

std::string shell_output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    pclose(pipe);
    return output;
}
