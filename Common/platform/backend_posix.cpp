/*
 * Gives the POSIX backend its errno-to-Windows error table, its time limits and its waits. A
 * Deadline records a monotonic start time, and RemainingMs works out the rest of the limit again
 * on each call. This lets WaitFdOrStop retry poll() after EINTR without stretching the limit. The
 * eventfd helpers create, signal and drain non-blocking counters. A signalled counter polls
 * readable, which is how the descriptor of a stop Event wakes WaitFdOrStop through its second poll
 * entry.
 */
#include "Common/platform/backend_posix.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Common/platform/event.h"
#include "Common/platform/system_error_codes.h"

namespace platform {

uint32_t SystemErrorFromErrno(int error_number) noexcept {
    switch (error_number) {
        case 0:
            return kErrorSuccess;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            // A path through a file: CreateFileW says the path is not found.
            return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        // EISDIR joins these because CreateFileW on a folder fails with access denied.
        case EACCES:
        case EPERM:
        case EISDIR:
            return kErrorAccessDenied;
        case EBADF:
            return kErrorInvalidHandle;
        case ENOMEM:
        case ENOBUFS:
        case EAGAIN:  // out of processes or threads: Windows is out of memory
            return kErrorNotEnoughMemory;
        case EROFS:
            return kErrorWriteProtect;
        case EBUSY:
        case ETXTBSY:
            return kErrorSharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kErrorDiskFull;
        case EINVAL:
        case ESRCH:  // OpenProcess of an id no process has
            return kErrorInvalidParameter;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EEXIST:
            return kErrorAlreadyExists;
        case ENOEXEC:
            return kErrorBadExeFormat;
        case ENAMETOOLONG:
            return kErrorFilenameExcedRange;
        // The pipe's sockets, as a named pipe reports the same events.
        case ECONNREFUSED:  // no instance listens: all are busy
            return kErrorPipeBusy;
        case EPIPE:  // writing after the peer closed: the pipe is being closed
            return kErrorNoData;
        case ECONNRESET:
            return kErrorBrokenPipe;
        case ENOTCONN:
            return kErrorPipeNotConnected;
        case EMSGSIZE:
            return kErrorMoreData;
        default:
            return kErrorGenFailure;
    }
}

// Reads errno at once, so it must come right after the failing call, before anything else can
// change errno.
uint32_t LastError() noexcept {
    return SystemErrorFromErrno(errno);
}

Deadline::Deadline(uint32_t timeout_ms) noexcept : timeout_ms_(timeout_ms) {
    // The clock is read only when there is a limit; with kInfinite, start_ stays zero and
    // RemainingMs never looks at it.
    if (timeout_ms_ != kInfinite) ::clock_gettime(CLOCK_MONOTONIC, &start_);
}

int Deadline::RemainingMs() const noexcept {
    if (timeout_ms_ == kInfinite) return -1;
    // A zero limit returns 0 without reading the clock, so poll checks once and returns.
    if (timeout_ms_ == 0) return 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: start 5.900 s, now 6.100 s gives (6-5)*1000 + (100000000-900000000)/1000000 = 1000
    // - 800 = 200 ms; the seconds term makes up for a negative nanosecond difference.
    const int64_t elapsed =
        (now.tv_sec - start_.tv_sec) * 1000 + (now.tv_nsec - start_.tv_nsec) / 1000000;
    const int64_t left = static_cast<int64_t>(timeout_ms_) - elapsed;
    if (left <= 0) return 0;
    // poll takes an int timeout, so a remainder above 0x7FFFFFFF ms is capped there.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

WaitResult WaitFdOrStop(int fd, short events, const Event* stop,
                        const Deadline& deadline) noexcept {
    // Without a stop, count is 1, so poll never sees the placeholder second entry.
    pollfd entries[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    if (stop != nullptr) entries[1].fd = static_cast<int>(stop->native_handle());
    const nfds_t count = stop != nullptr ? 2 : 1;
    for (;;) {
        // RemainingMs is asked again on each pass, so a retry after EINTR waits only for what is
        // left of the same limit.
        const int ready = ::poll(entries, count, deadline.RemainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return WaitResult::kFailed;
        if (ready == 0) return WaitResult::kTimedOut;
        // Any revents on fd counts, including POLLERR or POLLHUP, which poll reports even when not
        // asked for; the caller's next read or write then meets the error.
        if (entries[0].revents != 0) return WaitResult::kSignalled;
        if (entries[1].revents & POLLIN) return WaitResult::kStopped;
        // The stop entry reported something other than POLLIN, such as POLLNVAL.
        return WaitResult::kFailed;
    }
}

ScopedHandle NewEventFd(uint32_t initial) noexcept {
    // EFD_NONBLOCK lets DrainEventFd read a zero counter without blocking; the read fails with
    // EAGAIN instead.
    return ScopedHandle(::eventfd(initial, EFD_CLOEXEC | EFD_NONBLOCK));
}

void SignalEventFd(int fd) noexcept {
    const uint64_t one = 1;
    // The result is ignored: a non-blocking eventfd write fails only when the counter would
    // overflow, and the counter is then already nonzero and readable.
    const ssize_t ignored = ::write(fd, &one, sizeof one);
    (void)ignored;
}

bool DrainEventFd(int fd) noexcept {
    uint64_t value = 0;
    // Without EFD_SEMAPHORE, one read returns the whole counter and resets it to zero, so several
    // signals are taken together.
    return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace platform
