// Visits of the built program with the test at the caller's end of a real
// line: a TCP connection on the loopback interface (fd:3 or telnet:3), a
// Unix socket pair (fd:3) or a pseudo-terminal the door opens by its path.
// The door views a long member non-stop, and the caller reads it at a pace
// of its own, holds it, stops reading or hangs up.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/serial_line.h"

inline const std::string closing = "\r\nVosko:  Merrowin v3.0 of 04-22-90\r\n";
inline const std::string view_question = "View text files in this archive: (Enter)=yes? ";
inline const std::string filespec_prompt = "(Enter)=*.*? ";
inline const std::string action_prompt = "Action? ";
inline const std::string more_prompt = "(NS)non-stop? ";
inline const std::string time_message = "\r\nTime limit exceeded!\r\n";
constexpr char xoff = 19, ctrl_k = 11;
constexpr int stream_lines = 30000;  // about 1.9 MB: far more than every buffer on the way
constexpr int fill_ms = 300;         // time for a stalled line's buffers to fill
constexpr size_t steady_bytes = 128 * 1024;  // read before a key, so that every buffer is in its steady state
constexpr int stalled_window = 64 * 1024;    // a TCP caller's receive buffer that the stream fills

// telnet: a TCP connection wired as telnet:3 (the door's offers reach the
// caller, who answers none of them).
enum class line_kind { tcp, telnet, unix_socket, pty };
const char* name_of(line_kind kind);

// The long member's text (STREAM.ARC holds it) and an archive of one member.
std::string stream_text();
std::string archive_of(const std::string& name, const std::string& data);

int socket_option(int fd, int level, int name);

// What the door changed on the line, as the test sees it from the door's end.
struct line_settings {
    int unsent_lowat = -1;  // TCP
    int no_delay = -1;      // TCP
    int send_buffer = -1;   // Unix socket
    termios modes{};        // pseudo-terminal
};
line_settings settings_of(line_kind kind, int fd);
bool same_settings(const line_settings& a, const line_settings& b);

// How the caller reads: as fast as it can, or `chunk` bytes every `every_ms`.
struct reader {
    size_t chunk;
    int every_ms;
};
constexpr reader fast_reader{1 << 20, 0};
constexpr reader reader_200kb{2048, 10};  // 200 KB/s
constexpr reader reader_1kb{50, 50};      // 1 KB/s

// The scratch folder holds STREAM.ARC (the long member) and T.ARC (one note).
class CallerLine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The door on a fresh line of the kind; the test keeps the door's end
    // too, to look at its settings once the door has gone. A TCP caller's
    // receive buffer may be fixed (one that grows to megabytes takes the
    // whole stream).
    void start(line_kind kind, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               int caller_receive_buffer = 0);
    void answer(const std::string& prompt, const std::string& keys);
    // Into a non-stop view of the long member.
    void view_the_stream();
    // One pass of the reader: what has come, at most its chunk; then its
    // pause. False when nothing came for quiet_ms.
    bool read_some(const reader& r, int quiet_ms);
    // Reads as the reader does until the caller has seen `text` after `from`;
    // false when the line went quiet for 5 s first.
    bool read_until(const reader& r, const std::string& text, size_t from);
    void read_at_least(const reader& r, size_t bytes);
    // Reads as the reader does until nothing comes for quiet_ms.
    void read_until_quiet(const reader& r, int quiet_ms);
    // The caller reads nothing more: waits until what waits unread at its end
    // stops growing, the door held back behind it.
    void wait_until_the_line_is_full();
    // Bytes the door's end has sent that the caller's end has not yet taken
    // in (on loopback, segments that wait while the caller's reader holds its
    // socket): as far beyond the door's reach as its receive buffer.
    int sent_not_yet_received();
    void hang_up();

    std::string dir;
    test_line line;
    child_io door;
    child_io caller;      // the caller's end: output_fd is the line, output what came
    line_settings found;  // the line's settings before the door started
};
