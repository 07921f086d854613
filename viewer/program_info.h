// What the program says about itself at the shell: --help and --version,
// each only as the sole parameter (amid other parameters a '-' with an
// unknown letter stays ignored, so no board's command line changes
// meaning). Answered before the door starts: no console, no line, no
// terminal modes touched.
#pragma once

// True when the parameters ask for the help or the version; the text is
// then on standard output and exit_code says whether it got there.
bool answer_info_request(int argc, char** argv, int& exit_code);
