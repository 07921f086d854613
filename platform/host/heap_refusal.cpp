// operator new and delete over malloc and free, with the heap's refusal as
// the fatal memory failure.
#include "platform/host/heap_refusal.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>

#include "platform/host/caller_line_identity.h"
#include "platform/host/host_identity.h"
#include "platform/host/host_signals.h"
#include "platform/host/sysop_log.h"
#include "platform/host_services.h"

namespace {

constexpr int fatal_exit_code = 99;
volatile sig_atomic_t refusing = 0;  // a refusal is being reported

// Standard error is surely not the caller's line: no line is named, or the
// line has been wired and standard error is another object.
bool standard_error_is_free() {
    const char* setting = std::getenv("VOSKO_LINE");
    if (!setting || !*setting) return true;
    if (!caller_line_named()) return false;
    host_identity id = identity_of_descriptor(STDERR_FILENO);
    return id.known && !is_caller_line(id);
}

// "heap: can't allocate N bytes." built without the heap: in the sysop's
// log once it has started (which writes without the heap too), before that
// as "vosko: " and the text on a standard error that is surely not the line.
void report_refusal(size_t size) {
    constexpr size_t prefix = 7;  // "vosko: "
    char text[80] = "vosko: heap: can't allocate ";
    size_t at = 0;
    while (text[at]) ++at;
    char digits[24];
    int n = 0;
    do digits[n++] = char('0' + size % 10);
    while ((size /= 10) > 0);
    while (n > 0) text[at++] = digits[--n];
    for (const char* end = " bytes."; *end; ++end) text[at++] = *end;
    if (sysop_log_started()) {
        write_sysop_log(log_weight::error, std::string_view(text + prefix, at - prefix));
        return;
    }
    if (!standard_error_is_free()) return;
    text[at++] = '\n';
    for (size_t done = 0; done < at;) {
        ssize_t written = write(STDERR_FILENO, text + done, at - done);
        if (written <= 0) return;
        done += size_t(written);
    }
}

// A second refusal comes from the end steps themselves: the crash path's
// restores (terminal modes, the line's settings) need no heap.
[[noreturn]] void refused(size_t size) {
    if (refusing) {
        run_crash_restores();
        _exit(fatal_exit_code);
    }
    refusing = 1;
    report_refusal(size);
    end_program(fatal_exit_code);
}

void* allocate(size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    refused(size);
}

void* allocate_aligned(size_t size, std::align_val_t alignment) {
    size_t align = size_t(alignment) < sizeof(void*) ? sizeof(void*) : size_t(alignment);
    void* block = nullptr;
    if (posix_memalign(&block, align, size ? size : 1) == 0) return block;
    refused(size);
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
