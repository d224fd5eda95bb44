#include "Common/log/mem_log.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "Common/platform/debug_output.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/tick_count.h"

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

// An entry as the concatenation of up to three pieces, copied out by range.
struct EntryParts {
    std::string_view pieces[3];

    EntryParts(std::pair<const uint8_t*, size_t> first, std::string_view second,
               std::string_view third) noexcept
        : pieces{{reinterpret_cast<const char*>(first.first), first.second}, second, third} {}

    size_t size() const noexcept { return pieces[0].size() + pieces[1].size() + pieces[2].size(); }

    // Copies `count` bytes from offset `from` to `out`.
    void CopyTo(size_t from, size_t count, uint8_t* out) const noexcept {
        for (const std::string_view piece : pieces) {
            if (count == 0) return;
            if (from >= piece.size()) {
                from -= piece.size();
                continue;
            }
            const size_t n = std::min(count, piece.size() - from);
            std::memcpy(out, piece.data() + from, n);
            out += n;
            count -= n;
            from = 0;
        }
    }
};

// How often a dump lets the entries being copied finish first (each round
// gives up the time slice once); they take microseconds.
constexpr int kCopyWaitRounds = 10000;

// Entries up to this size are enciphered on the stack.
constexpr size_t kSmallEntry = 4096;

}  // namespace

uint32_t MemLog::Open(const std::u16string& path, bool encrypt) {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    mapping_.Close();
    file_.Close();
    ring_ = trailer_ = nullptr;
    ++opening_;
    uint32_t error = 0;
    file_ = platform::File::Open(path, platform::FileCreation::kOpenAlways,
                                 platform::FileShare::kRead, &error);
    if (!file_.is_open()) return error;
    crypt_ = std::make_shared<log_crypt::LogCrypt>(0, encrypt, false);
    encrypt_ = crypt_->encrypt();
    key_ = log_crypt::CipherKeyFrom(crypt_->file_key().data());
    carry_size_ = 0;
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
    taken_ = 0;
    return platform::kErrorSuccess;
}

void MemLog::Close() noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    // An entry being enciphered now finds the ring gone and is dropped.
    ++opening_;
    ring_ = trailer_ = nullptr;
    mapping_.Close();
    file_.Close();
}

bool MemLog::Append(std::string_view line_head, std::string_view text) noexcept {
    std::unique_lock<platform::CriticalSection> guard(lock_);
    // A dump waits for the entries being copied: none start meanwhile.
    while (dump_waiting_) {
        guard.unlock();
        platform::YieldThread();
        guard.lock();
    }
    if (ring_ == nullptr || !crypt_ || !crypt_->ready()) return false;
    if (!encrypt_) {
        const size_t length = line_head.size() + text.size();
        if (length == 0 || length >= kCapacity) return false;
        const Place place = ReserveLocked(length);
        std::memset(ring_ + place.blank_at, kBlank, place.blanks);
        EntryParts({nullptr, 0}, line_head, text).CopyTo(0, length, ring_ + place.at);
        return true;
    }
    // The entry's bytes in the block stream: the carry-over of the entry
    // before, then head and text; what does not fill a block waits for the
    // next entry.
    uint8_t before[log_crypt::kBlockSize];
    std::memcpy(before, carry_, carry_size_);
    const EntryParts stream{{before, carry_size_}, line_head, text};
    const size_t total = stream.size();
    const size_t length = total - total % log_crypt::kBlockSize;
    carry_size_ = total - length;
    stream.CopyTo(length, carry_size_, carry_);
    if (length == 0 || length >= kCapacity) return false;
    const Place place = ReserveLocked(length);
    ++copying_;
    const log_crypt::CipherKey key = key_;
    guard.unlock();

    // Enciphered outside the lock: the expensive part of an entry, and the
    // part two threads can do at the same time.
    uint8_t small[kSmallEntry];
    std::string large;
    uint8_t* entry = small;
    if (length > sizeof small) {
        try {
            large.resize(length);
        } catch (...) {
            guard.lock();
            --copying_;
            return false;
        }
        entry = reinterpret_cast<uint8_t*>(large.data());
    }
    stream.CopyTo(0, length, entry);
    for (size_t at = 0; at < length; at += log_crypt::kBlockSize)
        log_crypt::EncryptBlock(key, entry + at, entry + at);

    guard.lock();
    --copying_;
    CopyToPlaceLocked(place, entry, length);
    return true;
}

MemLog::Place MemLog::ReserveLocked(size_t length) noexcept {
    Place place;
    place.opening = opening_;
    place.start = taken_;
    if (length < kCapacity - position_) {
        place.at = position_;
        position_ += length;
    } else {
        place.blank_at = position_;
        place.blanks = kCapacity - position_;
        place.at = 0;
        position_ = length;
        wrapped_ = true;
    }
    taken_ += place.blanks + length;
    return place;
}

void MemLog::CopyToPlaceLocked(const Place& place, const uint8_t* entry, size_t length) noexcept {
    if (ring_ == nullptr || place.opening != opening_) return;
    // Once the ring has taken a whole capacity past this place's start,
    // newer entries own (part of) it: this one is already overwritten.
    if (taken_ - place.start > kCapacity) return;
    std::memset(ring_ + place.blank_at, kBlank, place.blanks);
    std::memcpy(ring_ + place.at, entry, length);
}

bool MemLog::DumpToFile(const std::u16string& target) noexcept {
    try {
        std::unique_lock<platform::CriticalSection> guard(lock_);
        // Entries that have their place are copied in a moment: wait for
        // them, so that the dump holds no place without its entry.
        dump_waiting_ = true;
        for (int round = 0; copying_ > 0 && round < kCopyWaitRounds; ++round) {
            guard.unlock();
            platform::YieldThread();
            guard.lock();
        }
        dump_waiting_ = false;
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
