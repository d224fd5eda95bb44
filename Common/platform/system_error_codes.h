// The Windows error codes through which the OS layer reports failures on
// every backend (the POSIX backend translates errno into them).
#pragma once

#include <cstdint>

namespace platform {

// These are reported as Windows error codes on every backend, so each value must match the Windows
// numbering; changing one breaks comparisons with codes the Windows backend gets from the system.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorWriteProtect = 19;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorBrokenPipe = 109;
inline constexpr uint32_t kErrorDiskFull = 112;
// Its value is below its neighbours; the list is not sorted by value.
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorBadPathName = 161;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorBadExeFormat = 193;
inline constexpr uint32_t kErrorFilenameExcedRange = 206;
inline constexpr uint32_t kErrorPipeBusy = 231;
// The end of a pipe being closed, as distinct from kErrorBrokenPipe.
inline constexpr uint32_t kErrorNoData = 232;
inline constexpr uint32_t kErrorPipeNotConnected = 233;
inline constexpr uint32_t kErrorMoreData = 234;
// This is the same number as WaitResult::kTimedOut, so a timed-out wait and this error code
// compare equal.
inline constexpr uint32_t kErrorWaitTimeout = 258;
inline constexpr uint32_t kErrorPipeConnected = 535;
// An overlapped operation that is still running: it means pending, not failed.
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorNoSuchPackage = 1364;
// This is a separate code from kErrorWaitTimeout (258): the two are not interchangeable.
inline constexpr uint32_t kErrorTimeout = 1460;

}  // namespace platform
