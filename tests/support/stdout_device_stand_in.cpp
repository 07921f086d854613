// Stands in for the console's standard output device where the test binary
// links the DOS model without the console; the console's own definition takes
// its place wherever it is linked.
#include <cstdint>

#include "platform/host_console.h"

__attribute__((weak)) void host_stdout_device(const uint8_t*, int) {}
