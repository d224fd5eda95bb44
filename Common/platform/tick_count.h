// The system's millisecond tick count and the scheduler calls that go with it.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping after about 49.7 days
// (GetTickCount; the monotonic clock natively).
uint32_t TickCount() noexcept;

void SleepMs(uint32_t milliseconds) noexcept;

// Gives the rest of the time slice to another ready thread (SwitchToThread).
void YieldThread() noexcept;

}  // namespace platform
