// Signal handlers: flags for the signals that end a visit in order, restores
// for the ones that end the process at once.
#include "platform/host/host_signals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t hangup_flag = 0;     // a hang-up, termination or interrupt signal came
volatile sig_atomic_t end_signal_count = 0;  // how many of them came
volatile sig_atomic_t continued_flag = 0;  // the process went on after a stop
volatile sig_atomic_t resized_flag = 0;    // the terminal window changed size

constexpr int max_restores = 8;
void (*volatile crash_restores[max_restores])() = {};  // run before a fatal default action
volatile sig_atomic_t restore_count = 0;
void (*volatile suspend_restore)() = nullptr;  // run before the process stops
void (*volatile resume_restore)() = nullptr;   // run when it goes on
void (*volatile line_suspend_restore)() = nullptr;  // the same for the caller's line
void (*volatile line_resume_restore)() = nullptr;

constexpr int ordered_end_signals[] = {SIGHUP, SIGTERM, SIGINT};
// Signals whose default ends the process at once; the door cannot end in order.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,  SIGABRT, SIGTRAP, SIGSYS,
                                 SIGQUIT, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                 SIGPROF};
constexpr int notice_signals[] = {SIGCONT, SIGWINCH};

// Every signal handled here, with what it did before start_host_signals.
constexpr int max_handled = 32;
struct saved_action {
    int signal_number;
    struct sigaction action;
};
saved_action saved[max_handled];
int saved_count = 0;

void on_ordered_end(int) {
    hangup_flag = 1;
    end_signal_count = end_signal_count + 1;
}

void on_fatal(int signal_number) {
    run_crash_restores();
    // The handler was installed to reset itself: this takes the default action.
    raise(signal_number);
}

void on_notice(int signal_number) {
    if (signal_number == SIGCONT) continued_flag = 1;
    if (signal_number == SIGWINCH) resized_flag = 1;
}

void install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

// Installs a handler and keeps what it replaces, once per signal.
void take_over(int signal_number, void (*handler)(int), int flags) {
    bool known = false;
    for (int i = 0; i < saved_count; ++i) known = known || saved[i].signal_number == signal_number;
    if (!known && saved_count < max_handled) {
        saved[saved_count].signal_number = signal_number;
        sigaction(signal_number, nullptr, &saved[saved_count].action);
        ++saved_count;
    }
    install(signal_number, handler, flags);
}

void on_suspend(int) {
    // A shell may have taken the terminal back before this runs (it saw the
    // rest of the job stop): the restore must not stop the door on its way.
    sigset_t background_output, mask;
    sigemptyset(&background_output);
    sigaddset(&background_output, SIGTTOU);
    sigprocmask(SIG_BLOCK, &background_output, &mask);
    if (suspend_restore) suspend_restore();
    if (line_suspend_restore) line_suspend_restore();
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    install(SIGTSTP, SIG_DFL, 0);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    install(SIGTSTP, on_suspend, SA_RESTART);
    // Before anything reads again: a read on a terminal still in the shell's
    // modes would wait for a whole line.
    if (resume_restore) resume_restore();
    if (line_resume_restore) line_resume_restore();
    continued_flag = 1;
}

}  // namespace

void start_host_signals() {
    // Without SA_RESTART a wait in poll() returns at once, so the flag is seen.
    for (int s : ordered_end_signals) take_over(s, on_ordered_end, 0);
    for (int s : fatal_signals) take_over(s, on_fatal, SA_RESETHAND | SA_NODEFER);
    for (int s : notice_signals) take_over(s, on_notice, SA_RESTART);
    take_over(SIGTSTP, on_suspend, SA_RESTART);
    take_over(SIGPIPE, SIG_IGN, 0);
    // A door of a background job never stops on the terminal: it touches a
    // terminal only as its console, and then only in the foreground.
    take_over(SIGTTOU, SIG_IGN, 0);
    take_over(SIGTTIN, SIG_IGN, 0);
}

bool hangup_requested() { return hangup_flag != 0; }

void raise_hangup() {
    if (hangup_flag) return;
    on_ordered_end(SIGHUP);
}

unsigned end_signals_seen() { return unsigned(end_signal_count); }

void end_signal_set(sigset_t& set) {
    sigemptyset(&set);
    for (int s : ordered_end_signals) sigaddset(&set, s);
}

void add_crash_restore(void (*restore)()) {
    for (int i = 0; i < restore_count; ++i)
        if (crash_restores[i] == restore) return;
    if (restore_count < max_restores) {
        crash_restores[restore_count] = restore;
        restore_count = restore_count + 1;
    }
}

void run_crash_restores() {
    for (int i = restore_count - 1; i >= 0; --i)
        if (crash_restores[i]) crash_restores[i]();
}

void set_suspend_restore(void (*restore)()) { suspend_restore = restore; }

void set_resume_restore(void (*restore)()) { resume_restore = restore; }

void set_line_stop_restores(void (*suspend)(), void (*resume)()) {
    line_suspend_restore = suspend;
    line_resume_restore = resume;
}

bool continued_from_stop() {
    if (!continued_flag) return false;
    continued_flag = 0;
    return true;
}

bool window_resized() {
    if (!resized_flag) return false;
    resized_flag = 0;
    return true;
}

void reset_host_signals() {
    for (int i = saved_count - 1; i >= 0; --i) sigaction(saved[i].signal_number, &saved[i].action, nullptr);
    saved_count = 0;
    hangup_flag = 0;
    continued_flag = 0;
    resized_flag = 0;
    restore_count = 0;
    suspend_restore = nullptr;
    resume_restore = nullptr;
    line_suspend_restore = nullptr;
    line_resume_restore = nullptr;
}
