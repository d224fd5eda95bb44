/*
 * Maps errno values to the Windows error codes of system_error_codes.h. Several POSIX causes fold
 * into one code where Windows has a single one, and any value not listed becomes the generic
 * failure code.
 */
#include "Common/platform/errno_to_system_error.h"

#include <errno.h>

#include "Common/platform/system_error_codes.h"

namespace platform {

uint32_t SystemErrorFromErrno(int error_number) noexcept {
    switch (error_number) {
        case 0:
            return kErrorSuccess;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            // A path component that is not a folder reads as "path not found".
            return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case EACCES:
        case EPERM:
        // Opening a folder as a file counts as access denied.
        case EISDIR:
            return kErrorAccessDenied;
        case EBADF:
            return kErrorInvalidHandle;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        case EROFS:
            return kErrorWriteProtect;
        case EBUSY:
        // A busy file reads as a sharing violation.
        case ETXTBSY:
            return kErrorSharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kErrorDiskFull;
        case EINVAL:
            return kErrorInvalidParameter;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EEXIST:
            return kErrorAlreadyExists;
        case ENAMETOOLONG:
            return kErrorFilenameExcedRange;
        default:
            return kErrorGenFailure;
    }
}

}  // namespace platform
