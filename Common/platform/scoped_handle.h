// Move-only owner of one OS handle (a Windows HANDLE or a POSIX descriptor).
// The traits say which value is "none", which values are valid and how the
// handle is closed; the owner closes it exactly once. Not thread-safe.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

template <class Traits>
class ScopedGeneric {
  public:
    using element_type = typename Traits::Handle;

    ScopedGeneric() noexcept = default;
    explicit ScopedGeneric(element_type handle) noexcept : handle_(handle) {}
    ~ScopedGeneric() { reset(); }

    ScopedGeneric(ScopedGeneric&& other) noexcept : handle_(other.release()) {}
    ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ScopedGeneric(const ScopedGeneric&) = delete;
    ScopedGeneric& operator=(const ScopedGeneric&) = delete;

    bool is_valid() const noexcept { return Traits::IsValid(handle_); }
    explicit operator bool() const noexcept { return is_valid(); }
    element_type get() const noexcept { return handle_; }

    // Closes the owned handle (if valid) and takes `handle` instead.
    void reset(element_type handle = Traits::InvalidValue()) noexcept {
        element_type old = std::exchange(handle_, handle);
        if (old != handle && Traits::IsValid(old)) Traits::Free(old);
    }
    // Gives up ownership without closing.
    [[nodiscard]] element_type release() noexcept {
        return std::exchange(handle_, Traits::InvalidValue());
    }

  private:
    element_type handle_ = Traits::InvalidValue();
};

// A kernel object of the platform: HANDLE on Windows (null and
// INVALID_HANDLE_VALUE both invalid), a file descriptor on POSIX (-1 invalid).
using NativeHandle = std::intptr_t;

struct NativeHandleTraits {
    using Handle = NativeHandle;
    static constexpr Handle InvalidValue() noexcept { return -1; }
    static bool IsValid(Handle handle) noexcept;
    static void Free(Handle handle) noexcept;
};

using ScopedHandle = ScopedGeneric<NativeHandleTraits>;

}  // namespace platform
