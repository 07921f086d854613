// Interim host line: no UART is wired.
#include "platform/host_line.h"

void start_host_line() {}
