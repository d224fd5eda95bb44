#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/platform/errno_to_system_error.h"
#include "Common/platform/file_mapping.h"
#include "Common/platform/system_error_codes.h"

namespace platform {

uint32_t FileMapping::Map(const File& file, size_t size) noexcept {
    Close();
    if (!file.is_open()) return kErrorInvalidHandle;
    const int fd = static_cast<int>(file.native_handle());
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SystemErrorFromErrno(errno);
    // A view past the end of the file would fault on first touch; Windows
    // grows the file for the mapping, so do the same here.
    if (static_cast<uint64_t>(info.st_size) < size &&
        ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return SystemErrorFromErrno(errno);
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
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
