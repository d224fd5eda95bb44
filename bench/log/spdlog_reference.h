// spdlog's asynchronous file logger, the reference of the caller-latency
// benchmark (native only; compiled apart, with spdlog's own fmt).
#pragma once

#include <memory>
#include <string>

namespace log_bench {

class SpdlogAsyncTarget {
  public:
    explicit SpdlogAsyncTarget(const std::string& file);
    ~SpdlogAsyncTarget();
    void Statement(int thread, int i);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The formatting part of spdlog's statement alone ({fmt} into a memory
// buffer), for comparison with printf formatting.
size_t SpdlogFormatOnly(int thread, int i);

}  // namespace log_bench
