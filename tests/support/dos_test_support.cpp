// The shared DOS test pieces.
#include "tests/support/dos_test_support.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/machine/interrupts.h"
#include "platform/machine/memory.h"
#include "system/dos_services.h"
#include "system/text_output.h"
#include "tests/support/test_startup.h"

namespace {

std::string text_output;  // captured standard text output

// Serves as both functions given to bind_text_output. Zeroing fill empties the buffer; otherwise
// the next call would append the same bytes again.
int16_t keep_text(text_output_buffer& buffer) {
    text_output.append(reinterpret_cast<const char*>(buffer.data), size_t(buffer.fill));
    buffer.fill = 0;
    return 0;
}

std::vector<uint32_t> clock_script;  // tick counts still to give
size_t clock_next = 0;
int clock_read_count = 0;

void scripted_clock(registers& r) {
    // Reads past the end repeat the last entry: a script of 5, 9 gives 5, 9, 9 and so on. An empty
    // script gives 0.
    uint32_t ticks = clock_script.empty() ? 0 : clock_script[clock_next < clock_script.size() ? clock_next : clock_script.size() - 1];
    ++clock_next;
    ++clock_read_count;
    // CX takes the high word and DX the low one, so 0x00018010 ticks come back as CX 1 and DX
    // 0x8010.
    r.cx = uint16_t(ticks >> 16);
    r.dx = uint16_t(ticks & 0xFFFF);
    set_low_byte(r.ax, 0);
}

// A write may take only part of the bytes, so each turn goes on from done. An interrupted write is
// tried again; any other error gives false.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

void start_dos_test_model() {
    start_pieces({piece::bios_clock, piece::dos});
    bind_text_output(keep_text, keep_text);
    // Cleared last, so that neither an earlier test's text nor anything captured during the start
    // shows up in the first take_text_output.
    text_output.clear();
}

std::string take_text_output() {
    std::string taken;
    taken.swap(text_output);
    return taken;
}

scratch_folder::scratch_folder() {
    char pattern[] = "/tmp/vosko-dos-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    // Open to every user, so that a child run as nobody reaches its files.
    if (made) chmod(made, 0755);
}

scratch_folder::~scratch_folder() {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor. An empty path, left when mkdtemp failed, removes nothing.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void scratch_folder::put(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
}

void scratch_folder::folder(const std::string& relative) const { mkdir(at(relative).c_str(), 0755); }

scoped_environment::scoped_environment(const std::string& variable, const char* value) : name(variable) {
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

scoped_environment::~scoped_environment() { unsetenv(name.c_str()); }

void script_clock(const std::vector<uint32_t>& ticks) {
    clock_script = ticks;
    clock_next = 0;
    clock_read_count = 0;
    install_service(0x1A, scripted_clock);
}

int clock_reads() { return clock_read_count; }

registers dos_request(registers r) {
    dos_intr(r);
    return r;
}

void place_dos_name(registers& r, const std::string& name) {
    far_pointer at = program_data("dos_test_name", 256);
    // At most 255 bytes are kept, so that the name and its terminating zero fit the 256 bytes
    // reserved.
    std::string cut = name.substr(0, 255);
    std::memcpy(far_ptr(at), cut.c_str(), cut.size() + 1);
    r.ds = at.segment;
    r.dx = at.offset;
}

std::string run_as_nobody(const std::function<std::string()>& body) {
    const passwd* nobody = getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    int channel[2];
    if (pipe(channel) != 0) return "child failed: pipe";
    pid_t child = fork();
    if (child < 0) return "child failed: fork";
    if (child == 0) {
        close(channel[0]);
        // The groups go before the user: once the user ID is given up, the process may no longer
        // change them. Setting the real, effective and saved IDs leaves no way back, and body runs
        // only when all three steps succeeded.
        std::string result = (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0)
                                 ? body()
                                 : "child failed: could not become nobody";
        // _exit skips the exit handlers and stream buffers inherited from the test process. Its
        // status tells the parent whether the whole result went into the pipe.
        _exit(write_all(channel[1], result) ? 0 : 1);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // pipe.
    close(channel[1]);
    std::string result;
    char chunk[512];
    // The pipe is drained before the wait, since a child with a result larger than the pipe holds
    // would block in write and never exit.
    for (;;) {
        ssize_t n = read(channel[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(chunk, size_t(n));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + result;
    return result;
}
