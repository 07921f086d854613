// The DOOR32.SYS drop file a board writes for a door: eleven lines of text
// (CR LF or LF line ends), of which the door uses three. Line 1 is the comm
// type (0 local, 1 serial, 2 telnet), line 2 the handle (an open descriptor
// of the caller's tty or socket), line 9 the minutes the caller has left.
// The reader takes the file apart; the line's choice follows from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int door32_local = 0;
constexpr int door32_serial = 1;
constexpr int door32_telnet = 2;
constexpr int door32_read_limit = 65536;  // bytes read of a drop file; lines past them are not used

struct door32_fields {
    int comm_type = -1;     // line 1; -1 when it is not 0, 1 or 2
    int handle = -1;        // line 2; -1 when it is not a descriptor number
    int16_t minutes = -1;   // line 9, at most 32767; -1 when missing or not a number
};

// The fields of a drop file's text. Blanks and tabs around a value are
// allowed; anything else around it makes the value bad.
door32_fields parse_door32(std::string_view text);

// The first door32_read_limit bytes of the file at path (found without regard
// to case when it does not exist as written). False with errno set when it
// cannot be read; a path that is not a regular file gives EINVAL.
bool read_door32(const std::string& path, std::string& text);

// What the drop file at path gives the caller's line. Every line that cannot
// be used is a start notice; line 9's minutes become the host's time limit.
struct door32_line {
    int handle = -1;      // the caller's tty (comm type 1) or socket (2); -1: a local visit
    bool telnet = false;  // the handle is a telnet socket
    int kept_off = -1;    // a tty or socket the file names, even of the other kind: never the console
};
door32_line take_door32_line(const std::string& path);
