/*
 * Native File: Open creates or opens the file with O_CLOEXEC, takes an advisory flock for the
 * locking share modes, and truncates only after that lock. Write loops over partial writes.
 * Failures become Windows codes through LastError or the sharing-violation case, and allocation
 * failures in path conversion become the out-of-memory code.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Common/platform/backend_posix.h"
#include "Common/platform/file.h"
#include "Common/platform/system_calls_posix.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/text_convert.h"

namespace platform {

File File::Open(std::u16string_view path, FileCreation creation, FileShare share,
                uint32_t* error) noexcept {
    *error = kErrorSuccess;
    try {
        const std::string name = Utf16ToUtf8(path);
        // O_CREAT in both creation modes creates a missing file, with mode 0644 before the umask
        // applies.
        int fd = system_calls::FileOpen(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = LastError();
            return File();
        }
        // Wrapping fd at once means each early return below closes it through the File's handle.
        File file(fd);
        // The locking modes refuse a second opener of this layer (which
        // always writes); readers that do not lock (the log reader, tail)
        // are never refused. The lock comes before truncation: an exclusive opener
        // must not cut a file that someone else holds.
        if (share != FileShare::kReadWrite && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *error = errno == EWOULDBLOCK ? kErrorSharingViolation : LastError();
            return File();
        }
        if (creation == FileCreation::kCreateAlways && ::ftruncate(fd, 0) != 0) {
            *error = LastError();
            return File();
        }
        return file;
    } catch (...) {
        *error = kErrorNotEnoughMemory;
        return File();
    }
}

uint32_t File::Write(const void* data, size_t size) noexcept {
    if (!is_open()) return kErrorInvalidHandle;
    const auto* bytes = static_cast<const char*>(data);
    // write may take fewer bytes than asked: of 10000 bytes, 4096 may go first, and the loop
    // continues with 5904. EINTR retries without advancing.
    while (size > 0) {
        const ssize_t written = system_calls::FileWrite(Fd(handle_), bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return kErrorSuccess;
}

uint32_t File::Flush() noexcept {
    if (!is_open()) return kErrorInvalidHandle;
    return ::fsync(Fd(handle_)) == 0 ? kErrorSuccess : LastError();
}

uint32_t File::SetLastWriteTimeToNow() noexcept {
    if (!is_open()) return kErrorInvalidHandle;
    // UTIME_OMIT keeps the access time; UTIME_NOW sets the modification time to the current time.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return ::futimens(Fd(handle_), times) == 0 ? kErrorSuccess : LastError();
}

uint32_t RemoveFile(std::u16string_view path) noexcept {
    try {
        const std::string name = Utf16ToUtf8(path);
        return ::unlink(name.c_str()) == 0 ? kErrorSuccess : LastError();
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

}  // namespace platform
