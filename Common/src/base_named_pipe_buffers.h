// Buffers of the pipe endpoint's hot path, kept and reused so that a steady
// flow of packages allocates nothing:
// - PackageRing: a queue of items moved in at either end and out at the
//   front; its storage grows by doubling and is kept.
// - SpareBuffers: strings kept for their capacity, up to a total capacity,
//   handed out again for the next package.
// Not thread-safe: the owner locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace base {

template <class T>
class PackageRing {
  public:
    bool empty() const noexcept { return size_ == 0; }
    size_t size() const noexcept { return size_; }
    const T& front() const noexcept { return slots_[head_]; }

    // Both throw std::bad_alloc when the storage must grow and cannot; the
    // ring is then unchanged.
    void push_back(T item) {
        Grow();
        slots_[(head_ + size_) % slots_.size()] = std::move(item);
        ++size_;
    }
    void push_front(T item) {
        Grow();
        head_ = (head_ + slots_.size() - 1) % slots_.size();
        slots_[head_] = std::move(item);
        ++size_;
    }
    // Not empty.
    T pop_front() noexcept {
        T item = std::move(slots_[head_]);
        head_ = (head_ + 1) % slots_.size();
        --size_;
        return item;
    }

  private:
    void Grow() {
        if (size_ < slots_.size()) return;
        std::vector<T> bigger(std::max<size_t>(16, slots_.size() * 2));
        for (size_t i = 0; i < size_; ++i)
            bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_.swap(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t size_ = 0;
};

class SpareBuffers {
  public:
    explicit SpareBuffers(size_t limit_bytes) noexcept : limit_bytes_(limit_bytes) {}

    // A kept buffer (the one given last), or an empty string.
    std::string Take() noexcept {
        if (spares_.empty()) return std::string();
        std::string buffer = std::move(spares_.back());
        spares_.pop_back();
        bytes_ -= buffer.capacity();
        return buffer;
    }

    // Keeps `buffer` for its capacity while the kept ones stay within the
    // limit; otherwise it is freed.
    void Give(std::string buffer) noexcept {
        const size_t capacity = buffer.capacity();
        if (capacity <= std::string().capacity() || bytes_ + capacity > limit_bytes_) return;
        try {
            spares_.push_back(std::move(buffer));
            bytes_ += capacity;
        } catch (...) {
            // Not kept: freed with `buffer`.
        }
    }

  private:
    const size_t limit_bytes_;
    size_t bytes_ = 0;
    std::vector<std::string> spares_;
};

}  // namespace base
