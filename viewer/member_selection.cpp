// select_members, offer_member and the member line.
#include "viewer/member_selection.h"

#include "archive/member_stream.h"
#include "decode/unpack.h"
#include "door/board_hooks.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/line_editor.h"
#include "door/prompts.h"
#include "system/wildcard_match.h"
#include "system/text_helpers.h"
#include "viewer/member_columns.h"
#include "viewer/shown_member_name.h"

// Runs the passes over one archive: select_members settles a file-spec, opens the archive and
// hands each header to offer_member, which either seeks past the member or asks until
// act_on_answer reports it done. The answer outlives the member because the pass loop tests it for
// Q afterwards. The other state is shared the same way: offer_member sets the name and text flag
// that the line and the view check rely on.
text20 action_answer;

namespace {

text20 filespec;          // the current pass's file-spec, upper-cased
text20 default_filespec;  // what an empty answer takes: "*.*", then "none"
bool heading_shown = false;  // the member heading shown since the last view
text12 member_name;       // the current member's name text
bool member_is_text = true;  // false for an EXE or COM member

bool is_program_name(std::string_view name) {
    text50 extension = extension_of(name);
    return extension == ".EXE" || extension == ".COM";
}

// Adds the stored size to file_position, so it must be called while that still marks the start of
// the member's data. S can come after a view, so unpack_member has to leave the position fit for
// this.
void pass_over_member() {
    file_position += current_header.stored_size;
    seek_to_position();
}

// One answer to "Action? "; true when the member is done.
bool act_on_answer() {
    switch (action_answer.at(1)) {
    case 'Y':
    case 'V':
    case 'D':
        if (!allow_action('T')) return false;
        if (!member_is_text) {
            display_line(" [Not a textfile!]");
            return false;
        }
        display_line(" [View]");
        newline();
        restart_line_count();
        unpack_member();
        // The viewed text now stands between the heading and the next member line, so the heading
        // is due again.
        heading_shown = false;
        newline();
        return false;
    case 'S':
        display_line(" [Skip]");
        pass_over_member();
        return true;
    case 'Q':
        display_line(" [Quit]");
        // No seek is made here. The flag marks the pass as stopped, while the Q kept in
        // action_answer ends the loop in select_members.
        archive_stopped = true;
        return true;
    default:
        display_line(" [Type Q, S, or V!]");
        return false;
    }
}

}  // namespace

void show_member_line() {
    if (!heading_shown) {
        newline();
        display_line(" File Name    Length    Date      Time    (Enter) or (S)kip, (V)iew");
        display_line("-----------   ------   ------    ------   -------------------------");
        heading_shown = true;
    }
    display(pad_text(shown_member_name(member_name), name_width));
    display(real_text(current_header.uncompressed_size, size_width, 0));
    display_spaces(2);
    format_date(current_header.date);
    format_time(current_header.time);
}

void offer_member() {
    member_name = member_name_text(current_header.name);
    if (!match_filespec(filespec, member_name)) {
        pass_over_member();
        return;
    }
    member_is_text = !is_program_name(member_name);
    bool done = false;
    while (!done && !aborted) {
        note_action('V');
        show_member_line();
        display("Action? ");
        // Preset so that Enter alone means skip, as the heading promises.
        action_answer = "S";
        read_line(action_answer, 1);
        upcase_ascii(action_answer);
        done = act_on_answer();
    }
}

void select_members(std::string_view name) {
    default_filespec = "*.*";
    do {
        newline();
        // While words are still stacked the question is left out, and take_word supplies the next
        // file-spec without a prompt.
        if (stacked_input.empty()) {
            display(display_name(name));
            text64 hint("(Enter)=");
            hint.append(default_filespec);
            hint.append("? ");
            ask(": View member filespec:", hint);
        }
        take_word();
        filespec = parsed_word;
        upcase_ascii(filespec);
        if (filespec.empty()) filespec = default_filespec;
        // Lower-case "none" can come only from the default, since typed answers are upper-cased: a
        // typed "none" becomes "NONE" and is used as a file-spec. Enter therefore takes "*.*" in
        // the first pass and ends the selection in later ones.
        if (filespec == "none" || filespec == "Q" || aborted) return;
        open_archive(name);
        if (archive_stopped) return;
        heading_shown = false;
        while (next_member_header()) offer_member();
        close_archive();
        default_filespec = "none";
    } while (action_answer.at(1) != 'Q');
}

void reset_member_selection() {
    action_answer = text20();
    filespec = text20();
    default_filespec = text20();
    heading_shown = false;
    member_name = text12();
    member_is_text = true;
}
