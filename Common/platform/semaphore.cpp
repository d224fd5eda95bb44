/*
 * Holds the test-only count of planned semaphore creation failures, set by tests and checked by
 * each backend constructor.
 */
#include "Common/platform/semaphore.h"

#include <atomic>

#include "Common/platform/planned_failures.h"

namespace platform {
namespace {
std::atomic<int> g_failing_creations{0};
}  // namespace

void FailSemaphoreCreationsForTesting(int count) noexcept {
    g_failing_creations = count;
}

bool TakePlannedSemaphoreFailure() noexcept {
    return TakePlannedFailure(g_failing_creations);
}

}  // namespace platform
