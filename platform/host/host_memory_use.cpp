// The host's answers for the Ctrl-B line: the main stack's limit and the
// allocator's free bytes.
#include <malloc.h>
#include <sys/resource.h>

#include "platform/host_services.h"

uint64_t host_stack_limit_bytes() {
    rlimit limit{};
    uint64_t size = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) size = limit.rlim_cur;
    return size;
}

size_t host_heap_free_bytes() { return mallinfo2().fordblks; }
