// The scripted caller behind the host call table.
#include "tests/support/scripted_caller.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/host_calls.h"
#include "tests/support/scripted_clock.h"

namespace {

host_calls beneath;          // the calls for every other descriptor (the scripted clock's)
void (*step)() = nullptr;    // the run's step for the caller
bool stepping = false;       // a step is running: the calls it causes run none
std::string typed;           // what the caller has sent and the door not yet read
bool hung_up = false;        // the caller has gone
bool reading = true;         // the caller takes what comes
int64_t per_second = 0;      // the bytes the caller takes per second; 0: all at once
std::string queued;          // sent by the door, not yet taken
int64_t taken_until_ms = 0;  // the clock up to which the caller has taken what its speed allows
std::string took;            // everything the caller has taken
int64_t wake_ms = -1;        // the step's next time to act; -1: none

void run_step() {
    if (!step || stepping) return;
    stepping = true;
    step();
    stepping = false;
}

// What the caller's line has carried since it last took.
void take_queue() {
    int64_t now = scripted_wall_ms();
    size_t n = queued.size();
    if (reading && per_second > 0) n = size_t(std::min<int64_t>(int64_t(n), (now - taken_until_ms) * per_second / 1000));
    if (!reading) n = 0;
    took.append(queued, 0, n);
    queued.erase(0, n);
    // A line that is idle saves up no time; one that is busy keeps its fraction of a byte.
    if (queued.empty() || per_second == 0) taken_until_ms = now;
    else taken_until_ms += int64_t(n) * 1000 / per_second;
}

// How long until poll says there is room again: 0 when there is, -1 when only the caller can make it.
int64_t ms_until_room() {
    if (queued.size() <= scripted_caller_wake_queue) return 0;
    if (!reading || per_second == 0) return -1;
    return int64_t(queued.size() - scripted_caller_wake_queue) * 1000 / per_second + 1;
}

int caller_fstat(int fd, struct stat* info) {
    if (fd != scripted_caller_fd) return beneath.fstat(fd, info);
    *info = {};
    info->st_mode = S_IFSOCK | 0600;
    return 0;
}

int caller_option(int fd, int level, int name, int* value, bool set) {
    if (fd != scripted_caller_fd) return beneath.socket_option(fd, level, name, value, set);
    if (!set) *value = name == SO_TYPE ? SOCK_STREAM : name == SO_DOMAIN ? AF_UNIX : 4096;
    return 0;
}

int caller_ioctl(int fd, unsigned long request, int* value) {
    if (fd != scripted_caller_fd) return beneath.ioctl_value(fd, request, value);
    run_step();
    if (request != SIOCOUTQ) {
        errno = ENOTTY;
        return -1;
    }
    take_queue();
    *value = int(queued.size());
    return 0;
}

ssize_t caller_recv(int fd, void* buffer, size_t size, int flags) {
    if (fd != scripted_caller_fd) return beneath.recv(fd, buffer, size, flags);
    run_step();
    if (typed.empty()) {
        if (hung_up) return 0;
        errno = EAGAIN;
        return -1;
    }
    size_t n = std::min(size, typed.size());
    std::memcpy(buffer, typed.data(), n);
    typed.erase(0, n);
    return ssize_t(n);
}

ssize_t caller_send(int fd, const void* buffer, size_t size, int flags) {
    if (fd != scripted_caller_fd) return beneath.send(fd, buffer, size, flags);
    run_step();
    if (hung_up) {
        errno = EPIPE;
        return -1;
    }
    take_queue();
    size_t n = std::min(size, scripted_caller_queue - queued.size());
    if (n == 0) {
        errno = EAGAIN;
        return -1;
    }
    queued.append(static_cast<const char*>(buffer), n);
    take_queue();
    return ssize_t(n);
}

short caller_events(short wanted) {
    take_queue();
    short events = 0;
    if (hung_up) events = POLLHUP | POLLIN;
    else if (!typed.empty()) events = POLLIN;
    if (!hung_up && ms_until_room() == 0) events |= POLLOUT;
    return short(events & (wanted | POLLHUP));
}

// The caller's descriptor answered here, the rest by the calls beneath; a
// wait with nothing ready sleeps no longer than the step's next time.
int caller_poll(pollfd* fds, nfds_t count, int timeout_ms, const sigset_t* mask) {
    run_step();
    std::vector<pollfd> others;
    int ready = 0;
    int64_t wake = wake_ms < 0 ? -1 : std::max<int64_t>(wake_ms - scripted_wall_ms(), 1);
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].fd != scripted_caller_fd) {
            others.push_back(fds[i]);
            continue;
        }
        fds[i].revents = caller_events(fds[i].events);
        if (fds[i].revents) ++ready;
        int64_t room = ms_until_room();
        if ((fds[i].events & POLLOUT) && room > 0 && (wake < 0 || room < wake)) wake = room;
    }
    if (ready > 0) timeout_ms = 0;
    if (wake >= 0 && timeout_ms != 0 && (timeout_ms < 0 || wake < timeout_ms)) timeout_ms = int(wake);
    int got = beneath.poll(others.data(), others.size(), timeout_ms, mask);
    if (got < 0) return got;
    for (nfds_t i = 0, o = 0; i < count; ++i)
        if (fds[i].fd != scripted_caller_fd) fds[i].revents = others[o++].revents;
    return ready + got;
}

}  // namespace

void start_scripted_caller(int64_t wall_ms, void (*each_call)()) {
    start_scripted_clock(wall_ms);
    beneath = host_io;
    step = each_call;
    stepping = false;
    typed.clear();
    hung_up = false;
    reading = true;
    per_second = 0;
    queued.clear();
    taken_until_ms = wall_ms;
    took.clear();
    wake_ms = -1;
    host_calls calls = beneath;
    calls.fstat = caller_fstat;
    calls.socket_option = caller_option;
    calls.ioctl_value = caller_ioctl;
    calls.recv = caller_recv;
    calls.send = caller_send;
    calls.poll = caller_poll;
    replace_host_calls(calls);
}

void stop_scripted_caller() {
    stop_scripted_clock();
    step = nullptr;
}

void caller_types(std::string_view bytes) { typed.append(bytes); }

void caller_hangs_up() {
    hung_up = true;
    queued.clear();
}

bool caller_has_hung_up() { return hung_up; }

void caller_reads(bool taking) {
    take_queue();
    reading = taking;
    taken_until_ms = scripted_wall_ms();
}

void caller_takes_per_second(int64_t bytes) {
    take_queue();
    per_second = bytes;
}

const std::string& caller_took() {
    take_queue();
    return took;
}

void caller_wakes_at(int64_t wall_ms) { wake_ms = wall_ms; }
