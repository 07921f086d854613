// The program driver: starts the modules, takes the command line from left to
// right, hands each archive to process_archive, and ends with the closing
// banner and exit code 0.
#pragma once

// Runs one whole visit with the given parameters (argv[0] is the program);
// --help or --version alone is answered instead, before anything starts.
int run_vosko(int argc, char** argv);

// Every module of the program started afresh (tests and fuzz targets run
// many visits in one process).
void reset_program();
