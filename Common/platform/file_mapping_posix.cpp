#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Common/platform/backend_posix.h"
#include "Common/platform/file_mapping.h"
#include "Common/platform/system_calls_posix.h"
#include "Common/platform/system_error_codes.h"

namespace platform {

uint32_t FileMapping::Map(const File& file, size_t size) noexcept {
    Close();
    if (!file.is_open()) return kErrorInvalidHandle;
    const int fd = static_cast<int>(file.native_handle());
    // A view past the end of the file, or over a hole the disk has no room
    // to fill, faults (SIGBUS) on the write that touches it. Windows grows
    // the file for the mapping and allocates it; reserving every block here
    // does the same, and also fills the holes of a file an older run left
    // sparse. It returns the error instead of setting errno.
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (reserved != 0) return SystemErrorFromErrno(reserved);
    void* view = system_calls::Map(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return SystemErrorFromErrno(errno);
    view_ = static_cast<uint8_t*>(view);
    size_ = size;
    return kErrorSuccess;
}

uint32_t FileMapping::Flush() noexcept {
    if (view_ == nullptr) return kErrorInvalidHandle;
    return ::msync(view_, size_, MS_SYNC) == 0 ? kErrorSuccess : SystemErrorFromErrno(errno);
}

void FileMapping::Close() noexcept {
    if (view_ != nullptr) ::munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    mapping_.reset();
}

}  // namespace platform
