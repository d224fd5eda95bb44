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
