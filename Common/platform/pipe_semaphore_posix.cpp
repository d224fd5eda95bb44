/*
 * Implements PipeSemaphore on Linux with an eventfd in semaphore mode, so a waiter can poll it
 * beside the stop signal's descriptor. Release raises the atomic count against the maximum and
 * then writes to the eventfd. WaitOrStop reads one unit and then lowers the count. Bad arguments
 * or a planned failure leave fd unset, and then every call reports failure.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Common/platform/pipe_semaphore.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/scoped_handle.h"

namespace platform {
namespace {
std::atomic<int> g_failing_creations{0};
}  // namespace

void FailPipeSemaphoreCreationsForTesting(int count) noexcept {
    g_failing_creations = count;
}

// An eventfd in semaphore mode carries the wake-ups, so poll() can watch it
// beside the stop signal; `count` enforces the maximum, which eventfd lacks.
// `count` is raised before the eventfd and lowered after it, so it never
// falls below the eventfd's value.
struct PipeSemaphore::State {
    ScopedHandle fd;
    std::atomic<int32_t> count{0};
    int32_t maximum = 0;
};

PipeSemaphore::PipeSemaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    // Bad arguments, for example initial 3 with maximum 2, leave the semaphore invalid instead of
    // clamping.
    if (maximum <= 0 || initial < 0 || initial > maximum) return;
    if (TakePlannedFailure(g_failing_creations)) return;
    state_->fd.reset(
        ::eventfd(static_cast<unsigned>(initial), EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC));
    state_->count = initial;
    state_->maximum = maximum;
}

PipeSemaphore::~PipeSemaphore() = default;

bool PipeSemaphore::valid() const noexcept {
    return state_->fd.is_valid();
}

bool PipeSemaphore::Release(int32_t count) noexcept {
    if (!valid() || count <= 0) return false;
    int32_t current = state_->count.load();
    // Compare-and-swap loop. With maximum 4, current 3 and count 2, the test 3 > 4 - 2 refuses the
    // release without touching the count. Subtracting on the right keeps the test from
    // overflowing.
    do {
        if (current > state_->maximum - count) return false;
    } while (!state_->count.compare_exchange_weak(current, current + count));
    const uint64_t add = static_cast<uint64_t>(count);
    // The eventfd adds count to its value, and in semaphore mode each read takes back exactly one.
    const ssize_t ignored = ::write(static_cast<int>(state_->fd.get()), &add, sizeof add);
    (void)ignored;
    return true;
}

uint32_t PipeSemaphore::WaitOrStop(const PipeStopSignal& stop, uint32_t timeout_ms) noexcept {
    if (!valid()) return kPipeWaitFailed;
    const int fd = static_cast<int>(state_->fd.get());
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        uint64_t one = 0;
        // EFD_NONBLOCK makes the read fail with EAGAIN when the value is 0, instead of blocking.
        if (::read(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            state_->count.fetch_sub(1);
            return kPipeWaitFirst;
        }
        if (errno != EAGAIN && errno != EINTR) return kPipeWaitFailed;
        int timeout = -1;
        if (timeout_ms != kPipeInfinite) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // The time left is recomputed on each pass from a monotonic start, so wake-ups lost to
            // another waiter do not extend the total wait. For example, timeout_ms 100 with 30 ms
            // elapsed polls for 70.
            const int64_t elapsed =
                (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            const int64_t left = static_cast<int64_t>(timeout_ms) - elapsed;
            timeout = left <= 0 ? 0 : (left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
        }
        pollfd entries[2] = {{fd, POLLIN, 0}, {static_cast<int>(stop.native_handle()), POLLIN, 0}};
        const int ready = ::poll(entries, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return kPipeWaitFailed;
        if (ready == 0) return kPipeWaitTimeout;
        // Readability does not promise the read, so this loops back to the non-blocking read,
        // which fails with EAGAIN if another waiter took the unit.
        if (entries[0].revents & POLLIN) continue;  // take it (another waiter may win)
        // The semaphore entry is tested first, so it wins when both are ready.
        if (entries[1].revents & POLLIN) return kPipeWaitStop;
        return kPipeWaitFailed;
    }
}

}  // namespace platform
