/*
 * Holds the test-only counters of planned event-creation failures, one for named events and one
 * for unnamed ones; each creation asks TakePlannedEventFailure whether it should fail.
 */
#include "Common/platform/event.h"

#include <atomic>

#include "Common/platform/planned_failures.h"

namespace platform {
namespace {
std::atomic<int> g_failing_named{0};
std::atomic<int> g_failing_unnamed{0};
}  // namespace

void FailEventCreationsForTesting(int named, int unnamed) noexcept {
    g_failing_named = named;
    g_failing_unnamed = unnamed;
}

bool TakePlannedEventFailure(bool named) noexcept {
    return TakePlannedFailure(named ? g_failing_named : g_failing_unnamed);
}

}  // namespace platform
