// The end of a visit waits for nothing: a hang-up, a half-close or a
// termination signal ends the built program in order (exit 0, the closing
// banner on the local screen, the line's settings put back) within 1.3 s,
// the second of grace for the queued output included, in every state of the
// visit and whatever number of archives is still to come, on every kind of
// line: fd:3 on a Unix socket pair or TCP, telnet:3 on TCP, a pseudo-terminal.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/encoder/dynamic_lzw_encoder.h"
#include "tests/support/arc_builder.h"
#include "tests/support/caller_line_fixture.h"
#include "tests/support/door_process.h"

namespace {

constexpr long end_limit_ms = 1300;

// Where the visit stands when it is ended.
enum class wait_kind {
    prompt,   // at the view question
    flowing,  // in the middle of the stream, the caller reading on
    held,     // the stream held by XOFF
    stalled,  // the caller has stopped reading and the line is full
    stopped,  // held, and the door stopped (SIGSTOP); continued after the signal
};
const char* name_of(wait_kind wait) {
    const char* names[] = {"at a prompt", "flowing", "held by XOFF", "stalled", "stopped while held"};
    return names[int(wait)];
}

// How it is ended: a signal, the caller closing its end, or its half-close
// (SHUT_WR), after which it reads on.
enum class end_kind { signal, hang_up, half_close };

class VisitEnd : public CallerLine {
protected:
    // The door viewing the stream (or at the view question), then the
    // archives named `more_archives` times T after it.
    void bring_to(line_kind kind, wait_kind wait, int more_archives = 0) {
        std::vector<std::string> args = {"-P1", "-M32767", "STREAM"};
        for (int i = 0; i < more_archives; ++i) args.push_back("T");
        start(kind, args, {}, stalled_window);
        if (wait == wait_kind::prompt) {
            ASSERT_TRUE(wait_for_text(caller, view_question));
            return;
        }
        view_the_stream();
        read_at_least(fast_reader, caller.output.size() + steady_bytes);
        if (wait == wait_kind::held || wait == wait_kind::stopped) {
            send_bytes(line.caller, std::string(1, xoff));
            read_until_quiet(fast_reader, fill_ms);
        }
        if (wait == wait_kind::stalled) wait_until_the_line_is_full();
    }

    // Ends the visit and returns the ms from the end to the door's exit; the
    // caller reads on meanwhile when the line flows or it has half-closed.
    long end_visit(end_kind how, int signal_number, bool caller_reads, bool stopped = false) {
        if (stopped) {
            kill(door.pid, SIGSTOP);
            usleep(100000);
        }
        long ended = real_monotonic_ms();
        if (how == end_kind::signal) kill(door.pid, signal_number);
        if (how == end_kind::hang_up) hang_up();
        if (how == end_kind::half_close) shutdown(line.caller, SHUT_WR);
        if (stopped) {
            usleep(100000);  // the signal waits while the door is stopped
            ended = real_monotonic_ms();
            kill(door.pid, SIGCONT);
        }
        for (siginfo_t info{}; real_monotonic_ms() - ended < 20000;) {
            info.si_pid = 0;
            if (waitid(P_PID, id_t(door.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) break;
            if (!caller_reads || !read_some(fast_reader, 2)) usleep(1000);
        }
        return real_monotonic_ms() - ended;
    }

    // The door ended in order: exit 0, the closing banner last on its local
    // screen, the line as found (a pseudo-terminal whose caller has closed
    // its end is hung up: its modes can no longer be set).
    void expect_ended_in_order(line_kind kind, end_kind how = end_kind::signal) {
        child_end end = end_door(door);
        EXPECT_EQ(end.exit_code, 0);
        EXPECT_EQ(end.output.substr(end.output.size() - std::min(end.output.size(), closing.size())), closing)
            << "the closing banner, locally";
        if (kind != line_kind::pty || how != end_kind::hang_up) {
            EXPECT_TRUE(same_settings(settings_of(kind, line.door), found)) << "the line's settings are put back";
        }
        close_line(line);
    }
};

// Signals in every state of a visit: the door ends in order within 1.3 s of
// the signal (of the continue, for a door that was stopped when it came).
TEST_F(VisitEnd, ASignalEndsEveryWaitWithin1300Ms) {
    struct signal_case {
        line_kind kind;
        wait_kind wait;
        int signal_number;
    } cases[] = {
        {line_kind::tcp, wait_kind::prompt, SIGTERM},         {line_kind::tcp, wait_kind::flowing, SIGINT},
        {line_kind::tcp, wait_kind::held, SIGHUP},            {line_kind::tcp, wait_kind::stalled, SIGTERM},
        {line_kind::tcp, wait_kind::stopped, SIGTERM},        {line_kind::telnet, wait_kind::held, SIGTERM},
        {line_kind::telnet, wait_kind::stalled, SIGHUP},      {line_kind::unix_socket, wait_kind::prompt, SIGHUP},
        {line_kind::unix_socket, wait_kind::flowing, SIGTERM}, {line_kind::unix_socket, wait_kind::held, SIGTERM},
        {line_kind::unix_socket, wait_kind::stalled, SIGHUP}, {line_kind::pty, wait_kind::prompt, SIGTERM},
        {line_kind::pty, wait_kind::flowing, SIGHUP},         {line_kind::pty, wait_kind::held, SIGHUP},
        {line_kind::pty, wait_kind::stalled, SIGTERM},        {line_kind::pty, wait_kind::stopped, SIGHUP},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.kind)) + ", " + name_of(c.wait) + ", " + strsignal(c.signal_number));
        bring_to(c.kind, c.wait);
        if (c.wait == wait_kind::prompt && c.kind == line_kind::tcp) {
            EXPECT_EQ(socket_option(line.door, IPPROTO_TCP, TCP_NODELAY), 1) << "a prompt goes without Nagle's wait";
        }
        long took = end_visit(end_kind::signal, c.signal_number, c.wait == wait_kind::flowing,
                              c.wait == wait_kind::stopped);
        EXPECT_LT(took, end_limit_ms) << "ms from the signal to the end";
        expect_ended_in_order(c.kind);
    }
}

// The output is held or stalled when the visit ends, and archives are still
// to come: each of them shows its heading, whose line ends would wait on the
// line; none does once the output has been given up (at once for a caller
// who has gone, after the second of grace for a signal).
TEST_F(VisitEnd, TheArchivesStillToComeDoNotWait) {
    struct archives_case {
        line_kind kind;
        wait_kind wait;
        end_kind how;
        int archives;
    } cases[] = {
        {line_kind::unix_socket, wait_kind::held, end_kind::hang_up, 1},
        {line_kind::unix_socket, wait_kind::held, end_kind::hang_up, 10},
        {line_kind::unix_socket, wait_kind::held, end_kind::hang_up, 100},
        {line_kind::unix_socket, wait_kind::held, end_kind::hang_up, 1000},
        {line_kind::unix_socket, wait_kind::stalled, end_kind::signal, 1},
        {line_kind::unix_socket, wait_kind::stalled, end_kind::signal, 10},
        {line_kind::unix_socket, wait_kind::stalled, end_kind::signal, 100},
        {line_kind::unix_socket, wait_kind::held, end_kind::half_close, 100},
        {line_kind::telnet, wait_kind::held, end_kind::hang_up, 1},
        {line_kind::telnet, wait_kind::held, end_kind::hang_up, 10},
        {line_kind::telnet, wait_kind::held, end_kind::hang_up, 100},
        {line_kind::telnet, wait_kind::stalled, end_kind::signal, 1},
        {line_kind::telnet, wait_kind::stalled, end_kind::signal, 10},
        {line_kind::telnet, wait_kind::stalled, end_kind::signal, 100},
        {line_kind::tcp, wait_kind::held, end_kind::half_close, 100},
        {line_kind::tcp, wait_kind::stalled, end_kind::signal, 100},
        {line_kind::pty, wait_kind::held, end_kind::hang_up, 1},
        {line_kind::pty, wait_kind::held, end_kind::hang_up, 10},
        {line_kind::pty, wait_kind::held, end_kind::hang_up, 100},
        {line_kind::pty, wait_kind::stalled, end_kind::signal, 1},
        {line_kind::pty, wait_kind::stalled, end_kind::signal, 10},
        {line_kind::pty, wait_kind::stalled, end_kind::signal, 100},
    };
    const char* ends[] = {"SIGTERM", "the caller hangs up", "the caller half-closes and reads on"};
    for (const archives_case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.kind)) + ", " + name_of(c.wait) + ", " + ends[int(c.how)] + ", " +
                     std::to_string(c.archives) + " archives");
        bring_to(c.kind, c.wait, c.archives - 1);
        long took = end_visit(c.how, SIGTERM, c.how == end_kind::half_close);
        EXPECT_LT(took, end_limit_ms) << "ms from the end to the exit";
        expect_ended_in_order(c.kind, c.how);
    }
}

// A member that decodes to 1.2 GB of carriage returns, which the text
// filter does not show, so that neither the line limit nor the refusal of
// data that is not text stops it: squashed codes, each of the longest string
// after the table has filled. The decoder sees a signal or a caller's
// hang-up within a few milliseconds (its stream's refill looks, every 5 ms
// or so here, some 30 ms in a sanitized build), and the line still takes
// what is queued: the door ends within 0.2 s, three times over for each.
TEST_F(VisitEnd, ASignalOrAHangUpDuringSilentDecodingEndsTheDoorAtOnce) {
    constexpr long silent_end_limit_ms = 200;
    constexpr uint16_t carriage_return = 13, first_free = 257, last_code = 8191;
    std::vector<uint16_t> codes = {carriage_return};
    for (uint16_t code = first_free; code < last_code; ++code) codes.push_back(code);
    codes.insert(codes.end(), 150000, last_code);  // 7,936 carriage returns each
    arc_member squashed;
    squashed.method = 9;
    squashed.name = "CR.TXT";
    squashed.data = pack_dynamic_codes(codes, 13);
    squashed.uncompressed_size = 1200000000;
    write_file(dir + "/CR.ARC", arc_entry(squashed) + arc_end());
    for (end_kind how : {end_kind::signal, end_kind::hang_up, end_kind::signal, end_kind::hang_up, end_kind::signal,
                         end_kind::hang_up}) {
        SCOPED_TRACE(how == end_kind::signal ? "SIGTERM" : "the caller hangs up");
        start(line_kind::unix_socket, {"-P1", "CR"});
        answer(view_question, "\r");
        answer(filespec_prompt, "\r");
        answer(action_prompt, "v\r");
        usleep(300000);
        read_until_quiet(fast_reader, 10);
        ASSERT_EQ(count_of(caller.output, action_prompt), 1u) << "the member is still being decoded";
        long took = end_visit(how, SIGTERM, false);
        EXPECT_LT(took, silent_end_limit_ms) << "ms from the end to the exit";
        expect_ended_in_order(line_kind::unix_socket, how);
    }
}

}  // namespace
