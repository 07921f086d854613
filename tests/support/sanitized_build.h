// Whether this build runs under AddressSanitizer: its allocator reports a
// refused size itself, and its shadow memory takes more address space than
// any limit a test sets.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
#else
constexpr bool sanitized_build = false;
#endif
