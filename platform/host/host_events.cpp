// The poll loop behind every wait.
#include "platform/host/host_events.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>

#include "platform/host/host_calls.h"
#include "platform/host/host_signals.h"

namespace {

struct source {
    int fd;
    wait_interest interest;
    wait_ready ready;
};
constexpr int max_sources = 8;
source sources[max_sources];  // registered descriptors
int source_count = 0;

constexpr int max_hooks = 8;
void (*flush_hooks[max_hooks])() = {};  // host output buffers
int hook_count = 0;

bool key_wanted = false;  // set by expect_key, cleared when a wait ends
int wait_cap_ms = -1;     // the longest the current wait may last, set by cap_wait; -1 for none
unsigned signals_waited = 0;  // the end signals counted when the last wait began

// Polls the descriptors unless an end signal has come since the last wait
// began: the signals are held back from the look at their count until the
// poll waits, so that one coming in between ends the poll at once.
int poll_unless_signalled(pollfd* fds, int n, int timeout_ms) {
    sigset_t held, open;
    end_signal_set(held);
    sigprocmask(SIG_BLOCK, &held, &open);
    int got = 0;
    unsigned seen = end_signals_seen();
    if (seen == signals_waited) got = host_io.poll(fds, nfds_t(n), timeout_ms, &open);
    signals_waited = seen;
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return got;
}

}  // namespace

void add_wait_source(int fd, wait_interest interest, wait_ready ready) {
    remove_wait_source(fd);
    if (source_count < max_sources) sources[source_count++] = {fd, interest, ready};
}

void remove_wait_source(int fd) {
    for (int i = 0; i < source_count; ++i) {
        if (sources[i].fd == fd) {
            sources[i] = sources[--source_count];
            return;
        }
    }
}

void add_flush_hook(void (*flush)()) {
    for (int i = 0; i < hook_count; ++i)
        if (flush_hooks[i] == flush) return;
    if (hook_count < max_hooks) flush_hooks[hook_count++] = flush;
}

void flush_host_output() {
    for (int i = 0; i < hook_count; ++i) flush_hooks[i]();
}

void host_wait(int timeout_ms, bool (*moves_now)()) {
    flush_host_output();
    if (moves_now && moves_now()) timeout_ms = 0;
    pollfd fds[max_sources];
    source polled[max_sources];
    int n = 0;
    wait_cap_ms = -1;
    for (int i = 0; i < source_count; ++i) {
        short events = sources[i].interest ? sources[i].interest() : 0;
        if (events == 0) continue;
        fds[n] = {sources[i].fd, events, 0};
        polled[n++] = sources[i];
    }
    if (wait_cap_ms >= 0 && (timeout_ms < 0 || wait_cap_ms < timeout_ms)) timeout_ms = wait_cap_ms;
    int got = poll_unless_signalled(fds, n, timeout_ms);
    key_wanted = false;
    if (got <= 0) return;  // time-out, or a signal (EINTR): the caller looks again
    for (int i = 0; i < n; ++i)
        if (fds[i].revents != 0 && polled[i].ready) polled[i].ready(fds[i].revents);
}

void cap_wait(int ms) {
    if (wait_cap_ms < 0 || ms < wait_cap_ms) wait_cap_ms = ms;
}

void expect_key() { key_wanted = true; }
bool key_expected() { return key_wanted; }

void host_pause(int ms) {
    int64_t end = host_monotonic_ms() + ms;
    for (int64_t left = ms; left > 0; left = end - host_monotonic_ms()) host_wait(int(left));
}

void reset_host_events() {
    source_count = 0;
    hook_count = 0;
    key_wanted = false;
    signals_waited = end_signals_seen();
}
