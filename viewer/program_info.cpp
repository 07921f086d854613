// --help and --version: the usage, the options with their ranges and
// defaults, the caller's line forms and the other settings, on standard
// output. The version comes from the build (project() in CMakeLists.txt).
#include "viewer/program_info.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#ifndef VOSKO_VERSION
#error "the build passes VOSKO_VERSION, the project's version"
#endif

namespace {

constexpr std::string_view help_text =
    "Usage:  vosko [-Pport] [-Tminutes] [-Llines] [-Mlines] FILE[.arc] ...\n"
    "Lists ARC archives and shows their text members to one caller and the sysop.\n"
    "Options take effect where they stand (put -P first). A value is the digits\n"
    "among the five characters after the letter, kept in 16 bits: -T15x0 is 150,\n"
    "-T1234567 is 12345, 32768 to 65535 are negative, -T99999 is -31073.\n"
    "  -Pn  serial port 1 to 8 the caller is on         default: none, local only\n"
    "  -Tn  minutes the caller may stay, 1 to 32767     default: 10\n"
    "       (whole clock minutes from the minute the door started; 0 or less\n"
    "       ends the visit at once)\n"
    "  -Ln  lines shown before the More prompt, 0 to 32767        default: 22\n"
    "  -Mn  text lines to view in the whole visit, 0 to 32767     default: 500\n"
    "  --help or --version alone: this text or the version, and no visit.\n"
    "VOSKO_LINE, what -P is wired to (unset: every visit is local):\n"
    "  /dev/ttyS0, a pty   a serial line, raw, at the speed the board set\n"
    "  fd:N                a descriptor the board passed (a socket or a tty)\n"
    "  telnet:N            a telnet socket the board passed (telnet:0 from inetd)\n"
    "  stdio               the caller is on standard input and output\n"
    "  door32:PATH         what the DOOR32.SYS file says; its minutes left are -T\n"
    "Other settings:\n"
    "  VOSKO_CALLER_CHARSET=utf-8   the caller gets code page 437 as UTF-8\n"
    "  COMBASE, COMIRQ              decimal UART address and interrupt (ports 5, 6)\n"
    "  RETRY_COUNT                  attempts to open a locked archive (default 5)\n"
    "  OVCRT                        any value: no probe of the local screen's rows\n"
    "Exit: 0 at the end, 6 or 29 when standard output refuses a write, 99 out of\n"
    "memory. More in vosko(1).\n";

constexpr std::string_view version_text = "vosko " VOSKO_VERSION "\n";

// The exit codes of a refused write, as for the door's own output: 6 for a
// closed standard output (DOS's invalid handle), 29 for any other failure
// (write fault).
int write_out(std::string_view text) {
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0) written = false;
    if (written) return 0;
    return errno == EBADF ? 6 : 29;
}

}  // namespace

bool answer_info_request(int argc, char** argv, int& exit_code) {
    if (argc != 2) return false;
    std::string_view parameter = argv[1];
    if (parameter == "--help")
        exit_code = write_out(help_text);
    else if (parameter == "--version")
        exit_code = write_out(version_text);
    else
        return false;
    return true;
}
