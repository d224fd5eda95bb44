// POSIX backend only: errno values as the Windows error codes of
// system_error_codes.h, so both backends report one outcome.
#pragma once

#include <cstdint>

namespace platform {

uint32_t SystemErrorFromErrno(int error_number) noexcept;

}  // namespace platform
