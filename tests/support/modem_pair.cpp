// The relay between the door's pseudo-terminal and the caller's.
#include "tests/support/modem_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int buffer_size = 4096;
constexpr int unopened_poll_ms = 10;  // an end nobody has opened yet reports a hang-up at once

// One end of the cable: its master, whether its slave has been opened, and
// the bytes read from it that wait to go out at the other end.
struct cable_end {
    int master = -1;
    bool opened = false;
    char waiting[buffer_size];
    int count = 0;
};

// Takes in what an end sent; false when the end has hung up: it was opened
// and nobody holds it now.
bool take_in(cable_end& end, short revents) {
    bool hung_up = revents & (POLLHUP | POLLERR);
    if (!hung_up) end.opened = true;
    if (revents & POLLIN) {
        ssize_t n = read(end.master, end.waiting + end.count, size_t(buffer_size - end.count));
        if (n > 0) end.count += int(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) hung_up = true;
    }
    return !(hung_up && end.opened);
}

void deliver(cable_end& from, cable_end& to) {
    if (from.count == 0) return;
    ssize_t n = write(to.master, from.waiting, size_t(from.count));
    if (n <= 0) return;
    from.count -= int(n);
    for (int i = 0; i < from.count; ++i) from.waiting[i] = from.waiting[i + n];
}

[[noreturn]] void relay(int door_master, int caller_master) {
    cable_end ends[2];
    ends[0].master = door_master;
    ends[1].master = caller_master;
    for (;;) {
        pollfd fds[2];
        for (int i = 0; i < 2; ++i) {
            short events = ends[i].count < buffer_size ? short(POLLIN) : short(0);
            if (ends[1 - i].count > 0) events = short(events | POLLOUT);
            fds[i] = {ends[i].master, events, 0};
        }
        bool unopened = !ends[0].opened || !ends[1].opened;
        if (poll(fds, 2, -1) < 0 && errno != EINTR) _exit(1);
        for (int i = 0; i < 2; ++i)
            if (!take_in(ends[i], fds[i].revents)) _exit(0);  // the masters close: the other end hangs up
        for (int i = 0; i < 2; ++i) deliver(ends[i], ends[1 - i]);
        if (unopened) usleep(unopened_poll_ms * 1000);
    }
}

std::string slave_name(int master) {
    char name[128] = {};
    return ptsname_r(master, name, sizeof name) == 0 ? std::string(name) : std::string();
}

}  // namespace

bool start_modem_pair(modem_pair& pair) {
    int masters[2], slaves[2];
    for (int i = 0; i < 2; ++i) {
        if (openpty(&masters[i], &slaves[i], nullptr, nullptr, nullptr) != 0) return false;
        close(slaves[i]);  // opened again by path by the door and the client
        fcntl(masters[i], F_SETFL, O_NONBLOCK);
    }
    pair.door_path = slave_name(masters[0]);
    pair.caller_path = slave_name(masters[1]);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies leaves no relay behind
        int door_master = fcntl(masters[0], F_DUPFD, 10), caller_master = fcntl(masters[1], F_DUPFD, 10);
        dup2(door_master, 3);
        dup2(caller_master, 4);
        close_range(5, ~0u, 0);
        relay(3, 4);
    }
    close(masters[0]);
    close(masters[1]);
    if (pid < 0) return false;
    pair.relay = pid;
    return true;
}

void stop_modem_pair(modem_pair& pair) {
    if (pair.relay < 0) return;
    kill(pair.relay, SIGTERM);
    int status = 0;
    while (waitpid(pair.relay, &status, 0) < 0 && errno == EINTR) {
    }
    pair.relay = -1;
}
