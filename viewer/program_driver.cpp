// run_vosko: start-up, the parameter loop, and the closing.
#include "viewer/program_driver.h"

#include "archive/listing_reader.h"
#include "archive/member_stream.h"
#include "console/local_keyboard.h"
#include "console/local_screen.h"
#include "system/text_output.h"
#include "decode/run_length.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/line_editor.h"
#include "door/multitasker.h"
#include "door/prompts.h"
#include "door/serial_port.h"
#include "platform/host_services.h"
#include "platform/wiring/pc_model.h"
#include "system/file_access.h"
#include "system/text_helpers.h"
#include "text/pager.h"
#include "text/text_filter.h"
#include "viewer/archive_listing.h"
#include "viewer/member_selection.h"
#include "viewer/program_info.h"

namespace {

constexpr const char* banner = "Vosko:  Merrowin v3.0 of 04-22-90";
constexpr const char* usage = "Usage:  vosko [-Pport] [-Tminutes] [-Llines] [-Mlines] FILE[.arc]";
constexpr uint8_t window_last_row = 23;
// Counted from 1, as at() does; take_parameter subtracts 1 for substr. "-T1234567" thus yields
// "12345".
constexpr int value_first_char = 3;  // option values come from characters 3 to 7
constexpr int value_chars = 5;
constexpr const char* caller_not_served = "No port is open (-P before the first archive): the caller is not served";

// The length check lets a lone "-" pass without effect, as at(2) needs a second character. Letters
// count in either case, and an unknown one changes nothing.
void take_option(const text128& parameter, int16_t value) {
    if (parameter.length < 2) return;
    uint8_t letter = parameter.at(2);
    if (letter >= 'a' && letter <= 'z') letter = uint8_t(letter - 32);
    switch (letter) {
    case 'P': open_port(value); break;
    case 'T': time_limit = value; break;
    case 'L': page_length = value; break;
    case 'M': lines_left = value; break;
    default: break;
    }
}

// A caller's line is wired, but the first archive comes with no port open:
// the caller sees nothing, so the sysop is told, on the local screen and in
// the sysop's log.
void check_caller_served(bool& archive_met) {
    if (!archive_met && line_wired() && local_only()) {
        display_line(caller_not_served);
        log_for_sysop(caller_not_served);
    }
    // Set whether or not the notice was shown, so it appears at most once a visit, at the first
    // archive.
    archive_met = true;
}

// The name is taken by value because the extension is added to it: "GAMES" becomes "GAMES.ARC",
// while "GAMES.X" stays as typed. A file that is not found is reported, and the parameter loop
// goes on.
void take_archive(text128 name, bool& archive_met) {
    check_caller_served(archive_met);
    if (name.view().find('.') == std::string_view::npos) name.append(".ARC");
    if (file_exists(name)) {
        process_archive(name);
        return;
    }
    text255 line("File not found: ");
    line.append(name);
    display_line(line);
}

void take_parameter(const char* text, bool& archive_met) {
    text128 parameter{std::string_view(text)};
    std::string_view digits;
    // Without this check substr would throw for a parameter shorter than two characters. Shorter
    // ones leave digits empty.
    if (parameter.length >= value_first_char)
        digits = parameter.view().substr(value_first_char - 1, value_chars);
    int16_t value = digits_int(digits);
    if (parameter.length >= 1 && parameter.at(1) == '-')
        take_option(parameter, value);
    else
        take_archive(parameter, archive_met);
}

}  // namespace

// Must run before door_start and the options, or it would wipe what they have set.
void reset_program() {
    reset_file_access();
    reset_text_output();
    reset_local_screen();
    reset_local_keyboard();
    reset_door_state();
    reset_serial_port();
    reset_multitasker();
    reset_prompts();
    reset_text_filter();
    reset_pager();
    reset_member_stream();
    reset_listing_reader();
    reset_run_length();
    reset_member_selection();
}

// Both end_program calls are relied on not to return: the first keeps a bare command line out of
// the parameter loop, and no return statement follows the second.
int run_vosko(int argc, char** argv) {
    int info_exit = 0;
    if (answer_info_request(argc, argv, info_exit)) return info_exit;
    char stack_mark = 0;
    note_stack_top(&stack_mark);
    reset_program();
    start_pc_model();
    console_init();
    door_start();
    set_window_bottom(window_last_row);
    // Starts output on the window's last row, so the text scrolls up from there.
    goto_xy(1, window_last_row);
    for (std::string notice; take_start_notice(notice);) display_line(notice);
    host_time_limit(time_limit);  // a drop file's minutes left; -T may follow
    restart_line_count();
    if (argc <= 1) {
        display_line(banner);
        display_line(usage);
        end_program(0);
    }
    bool archive_met = false;
    // An option reaches only the archives after it: in "-L10 A -L20 B" the page length is set to
    // 10 before A and to 20 before B.
    for (int i = 1; i < argc; ++i) take_parameter(argv[i], archive_met);
    newline();
    display_line(banner);
    // Comes after the banner, so that the caller still receives it.
    close_port();
    end_program(0);
}
