// A read-write view of the start of a file (CreateFileMappingW +
// MapViewOfFile; mmap natively). Owns the mapping and the view, which are
// released when it is closed or destroyed; the file stays with its owner.
// Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/platform/file.h"
#include "Common/platform/scoped_handle.h"

namespace platform {

class FileMapping {
  public:
    FileMapping() = default;
    ~FileMapping() { Close(); }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the first `size` bytes of `file`, growing the file to `size`
    // when it is shorter. The file's blocks up to `size` are allocated
    // first: a disk without room fails here (112, disk full), instead of a
    // later write into the view faulting. 0 or the error; a previous view
    // is closed first.
    uint32_t Map(const File& file, size_t size) noexcept;
    // Writes the view's changed pages to the file.
    uint32_t Flush() noexcept;
    // Unmaps the view, then closes the mapping.
    void Close() noexcept;

    bool is_mapped() const noexcept { return view_ != nullptr; }
    uint8_t* data() const noexcept { return view_; }
    size_t size() const noexcept { return size_; }

  private:
    uint8_t* view_ = nullptr;
    size_t size_ = 0;
    ScopedHandle mapping_;  // the section object on Windows; unused natively
};

}  // namespace platform
