// What the fuzz targets share: a check that aborts with the failed
// condition (libFuzzer then keeps the input as a crash), and a reader that
// takes the fuzzer's bytes apart. Single-threaded; no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz_support {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s(%d): check failed: %s\n", file, line, condition);
    std::abort();
}

// Variadic: a condition may hold commas (braced initialisers).
#define FUZZ_CHECK(...) \
    ((__VA_ARGS__) ? static_cast<void>(0) : ::fuzz_support::Fail(#__VA_ARGS__, __FILE__, __LINE__))

// The input, read front to back; what runs short reads as 0 or as what is left.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    // Up to `count` bytes (fewer at the end of the input).
    std::string_view Take(size_t count) {
        if (count > size_ - at_) count = size_ - at_;
        const std::string_view taken(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return taken;
    }
    std::string_view Rest() { return Take(size_ - at_); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz_support
