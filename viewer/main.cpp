// The program's entry.
#include "viewer/program_driver.h"

int main(int argc, char** argv) { return run_vosko(argc, argv); }
