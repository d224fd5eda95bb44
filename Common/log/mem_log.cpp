#include "Common/log/mem_log.h"

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "Common/platform/debug_output.h"
#include "Common/platform/system_error_codes.h"

namespace base {
namespace {

// Takes the first write fault of every page of the view now, at open,
// rather than one in every few dozen entries later (a new file's blocks are
// allocated on that fault, which costs microseconds). The content stays as
// it is: each page gets its own byte back.
void TouchEveryPage(uint8_t* view, size_t size) {
    constexpr size_t kPage = 4096;
    volatile uint8_t* bytes = view;
    for (size_t at = 0; at < size; at += kPage) bytes[at] = bytes[at];
}

}  // namespace

uint32_t MemLog::Open(const std::u16string& path, bool encrypt) {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    mapping_.Close();
    file_.Close();
    ring_ = trailer_ = nullptr;
    uint32_t error = 0;
    file_ = platform::File::Open(path, platform::FileCreation::kOpenAlways,
                                 platform::FileShare::kRead, &error);
    if (!file_.is_open()) return error;
    crypt_ = std::make_shared<log_crypt::LogCrypt>(0, encrypt, false);
    error = mapping_.Map(file_, kFileSize);
    if (error != platform::kErrorSuccess) {
        file_.Close();
        return error;
    }
    uint8_t* view = mapping_.data();
    std::memcpy(view, crypt_->header().data(), crypt_->header().size());
    ring_ = view + kRingOffset;
    trailer_ = view + kMarkerOffset;
    std::memcpy(trailer_, crypt_->marker().data(), crypt_->marker().size());
    TouchEveryPage(view, kFileSize);
    position_ = 0;
    wrapped_ = false;
    return platform::kErrorSuccess;
}

void MemLog::Close() noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    ring_ = trailer_ = nullptr;
    mapping_.Close();
    file_.Close();
}

bool MemLog::Append(std::string_view line_head, std::string_view text) noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    if (ring_ == nullptr || !crypt_) return false;
    // Both halves go through the cipher in one go under the lock: the
    // carry-over joins them into one stream, and entries from two threads
    // must not interleave in it.
    entry_.clear();
    if (!crypt_->Process(line_head, false, entry_) || !crypt_->Process(text, false, entry_))
        return false;
    const size_t length = entry_.size();
    if (length == 0 || length >= kCapacity) return false;
    if (length < kCapacity - position_) {
        std::memcpy(ring_ + position_, entry_.data(), length);
        position_ = (position_ + length) % kCapacity;
    } else {
        std::memset(ring_ + position_, kBlank, kCapacity - position_);
        std::memcpy(ring_, entry_.data(), length);
        position_ = length;
        wrapped_ = true;
    }
    return true;
}

bool MemLog::DumpToFile(const std::u16string& target) noexcept {
    try {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        if (ring_ == nullptr) return false;
        uint32_t error = 0;
        // Created or truncated: a dump over an older, longer file leaves
        // no stale tail behind.
        platform::File out = platform::File::Open(target, platform::FileCreation::kCreateAlways,
                                                  platform::FileShare::kExclusive, &error);
        if (!out.is_open()) {
            platform::DebugOutput(fmt::format("DumpToFile Error: {}", error));
            return false;
        }
        error = out.Write(mapping_.data(), log_crypt::kHeaderSize);
        if (error == 0 && wrapped_) error = out.Write(ring_ + position_, kCapacity - position_);
        if (error == 0) error = out.Write(ring_, position_);
        if (error == 0) error = out.Write(trailer_, log_crypt::kMarkerSize);
        if (error == 0) error = out.Flush();
        if (error != 0) {
            platform::DebugOutput(fmt::format("DumpToFile Error: {}", error));
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void MemLog::FlushMemLog() noexcept {
    try {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        if (!file_.is_open()) {
            platform::DebugOutput(
                fmt::format("Flush File Error: {}", platform::kErrorInvalidHandle));
            return;
        }
        mapping_.Flush();
        uint32_t error = file_.Flush();
        if (error == 0) error = file_.SetLastWriteTimeToNow();
        if (error != 0) platform::DebugOutput(fmt::format("Flush File Error: {}", error));
    } catch (...) {
    }
}

bool MemLog::is_mapped() const noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    return ring_ != nullptr;
}

size_t MemLog::write_position() const noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    return position_;
}

bool MemLog::wrapped() const noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    return wrapped_;
}

}  // namespace base
