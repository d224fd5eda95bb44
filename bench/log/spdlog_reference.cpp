/*
 * Wraps spdlog's asynchronous file logger behind a pimpl so callers need no spdlog headers. The
 * constructor starts spdlog's thread pool and an async logger named "bench", Statement logs one
 * trace line through it, and the destructor flushes, drops it and shuts spdlog down.
 * SpdlogFormatOnly formats the same message with fmt alone.
 */
#include "bench/log/spdlog_reference.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

namespace log_bench {

struct SpdlogAsyncTarget::Impl {
    std::shared_ptr<spdlog::logger> logger;
};

SpdlogAsyncTarget::SpdlogAsyncTarget(const std::string& file) : impl_(std::make_unique<Impl>()) {
    // Its defaults: an 8192-entry queue, one worker thread, block when full.
    spdlog::init_thread_pool(8192, 1);
    // The true argument truncates the file on open; the name "bench" is registered globally, and
    // the destructor's drop_all frees it again.
    impl_->logger = spdlog::basic_logger_mt<spdlog::async_factory>("bench", file, true);
    impl_->logger->set_level(spdlog::level::trace);
}

SpdlogAsyncTarget::~SpdlogAsyncTarget() {
    impl_->logger->flush();
    spdlog::drop_all();
    impl_->logger.reset();
    spdlog::shutdown();
}

void SpdlogAsyncTarget::Statement(int thread, int i) {
    // The same message, brace-formatted as spdlog wants it.
    impl_->logger->trace("[revovo_app][CRevovoApp::ActionSend] cmd:{} stamp:{} queue:{} state:{}",
                         "sys_zone_change", static_cast<unsigned>(i) * 7919u, i % 20, thread);
}

// With i = 3 the stamp is 3 * 7919 = 23757 and the queue value 3; the buffer's size is returned
// and nothing is written anywhere.
size_t SpdlogFormatOnly(int thread, int i) {
    spdlog::memory_buf_t buffer;
    fmt::format_to(std::back_inserter(buffer),
                   "[revovo_app][CRevovoApp::ActionSend] cmd:{} stamp:{} queue:{} state:{}",
                   "sys_zone_change", static_cast<unsigned>(i) * 7919u, i % 20, thread);
    return buffer.size();
}

}  // namespace log_bench
