// Test seam: the next `read_threads` read-thread starts and the next
// `write_threads` write-thread starts of any pipe endpoint fail as if the
// system had no thread to give. Zero restores normal starts.
#pragma once

namespace base {

void FailPipeThreadStartsForTesting(int read_threads, int write_threads) noexcept;

}  // namespace base
