// Compiler attributes shared by all layers.
#pragma once

// printf-style argument checking; mingw's C99 printf is "gnu_printf".
#if defined(__MINGW32__)
#define PLATFORM_PRINTF_FORMAT(fmt_index, args_index) \
    __attribute__((format(gnu_printf, fmt_index, args_index)))
#elif defined(__GNUC__) || defined(__clang__)
#define PLATFORM_PRINTF_FORMAT(fmt_index, args_index) \
    __attribute__((format(printf, fmt_index, args_index)))
#else
#define PLATFORM_PRINTF_FORMAT(fmt_index, args_index)
#endif

// A thread_local of a shared object that every thread of the host may use:
// the initial-exec model places it in static TLS, so no thread gets a
// lazily allocated block for it (ELF only; Windows has no such choice).
#if defined(__ELF__)
#define PLATFORM_STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define PLATFORM_STATIC_TLS
#endif
