/*
 * Creates a new owner-only file on POSIX with open(O_EXCL, 0600). It writes all bytes in a loop
 * that survives short writes and EINTR, then fsyncs them. A write or sync failure closes and
 * unlinks the file, so no partial key remains.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "Common/platform/backend_posix.h"
#include "Common/platform/private_file.h"
#include "Common/platform/scoped_handle.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/text_convert.h"

namespace platform {

uint32_t CreatePrivateFile(std::u16string_view path, std::string_view bytes) noexcept {
    try {
        const std::string name = Utf16ToUtf8(path);
        // O_EXCL: the mode is set at creation, so the key is never readable
        // by others, not even for a moment, and nothing is replaced.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return SystemErrorFromErrno(errno);
        ScopedHandle file(fd);
        const char* data = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, left);
            if (written < 0 && errno == EINTR) continue;
            // A zero-byte write with bytes still left is reported as disk full rather than looping
            // forever.
            if (written <= 0) {
                const uint32_t error = written < 0 ? SystemErrorFromErrno(errno) : kErrorDiskFull;
                // The descriptor is closed before the name is unlinked.
                file.reset();
                ::unlink(name.c_str());
                return error;
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
        if (::fsync(fd) != 0) {
            const uint32_t error = SystemErrorFromErrno(errno);
            file.reset();
            ::unlink(name.c_str());
            return error;
        }
        return kErrorSuccess;
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

}  // namespace platform
