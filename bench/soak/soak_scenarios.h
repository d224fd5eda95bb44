// The soak scenarios. Each runs one rig (so one per process), prints what
// the process holds at the start and the end and what it counted, and
// returns the exit code: 0, 1 when a package was lost, duplicated or
// reordered or a cycle did not complete, 2 when the rig could not start.
#pragma once

#include <cstdint>

namespace soak {

struct SoakOptions {
    uint64_t count = 0;        // cycles or packages; 0: the scenario's default
    uint32_t minutes = 60;     // steady
    uint32_t rate = 10;        // steady: packages per second each way
    uint32_t seconds = 3;      // release: traffic before the release
    bool keep_folder = false;  // leave the rig's folder (the log) behind
};

int RunConnectCycles(const SoakOptions& options);
int RunCrashCycles(const SoakOptions& options);
int RunPackages(const SoakOptions& options);
int RunReleaseUnderTraffic(const SoakOptions& options);
int RunSteady(const SoakOptions& options);

}  // namespace soak
