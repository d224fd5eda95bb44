// A file opened for reading and writing through the system's own calls
// (CreateFileW / open), for the logger's files: the log file, the memory
// log and its dumps. The handle is never inherited by processes the host
// starts (Windows: not inheritable; natively O_CLOEXEC). Move-only owner
// of the handle; not thread-safe. Failures are the Windows error codes of
// system_error_codes.h on every backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Common/platform/scoped_handle.h"

namespace platform {

enum class FileCreation {
    kOpenAlways,    // open, or create when missing; the content stays
    kCreateAlways,  // create, or truncate an existing file to zero length
};

// What other openers may do while the file is open. Natively kExclusive and
// kRead lock the file with flock() against other openers of this layer
// only; kReadWrite takes no lock.
enum class FileShare {
    kExclusive,
    kRead,
    kReadWrite,
};

class File {
  public:
    File() = default;

    // Opens `path` for reading and writing. On failure the result is not
    // open and `*error` holds the code (it is 0 on success).
    static File Open(std::u16string_view path, FileCreation creation, FileShare share,
                     uint32_t* error) noexcept;

    bool is_open() const noexcept { return handle_.is_valid(); }
    NativeHandle native_handle() const noexcept { return handle_.get(); }

    // Writes all `size` bytes at the current position; 0 or the error.
    uint32_t Write(const void* data, size_t size) noexcept;
    // Writes the file's buffers to the device.
    uint32_t Flush() noexcept;
    // Sets the last-write time to the current system time.
    uint32_t SetLastWriteTimeToNow() noexcept;
    void Close() noexcept { handle_.reset(); }

  private:
    explicit File(NativeHandle handle) noexcept : handle_(handle) {}
    ScopedHandle handle_;
};

// Deletes a file; 0 or the error.
uint32_t RemoveFile(std::u16string_view path) noexcept;

}  // namespace platform
