// Timed pipe scenarios shared by the Google Benchmark binary (native) and
// the timing harness (Wine): the endpoint against a raw loop doing the same
// writes and reads with the same OS calls (one 4-byte header message and
// one body message per package). Each call returns the elapsed seconds for
// `count` packages of `size` bytes. The benchmark binaries count every
// operator new (the library replaces it).
#pragma once

#include <cstdint>
#include <memory>

namespace pipe_bench {

class Scenario {
  public:
    virtual ~Scenario() = default;
    // One direction, as fast as the receiver takes them.
    virtual double Throughput(uint32_t size, int count) = 0;
    // One package out, echoed back, then the next.
    virtual double RoundTrip(uint32_t size, int count) = 0;

    // Heap allocations (operator new, every thread of the process) per
    // package during the last Throughput or RoundTrip call.
    double allocations_per_package() const { return allocations_per_package_; }

  protected:
    double allocations_per_package_ = 0;
};

// A server endpoint and a client endpoint of this process, connected; the
// caller's thread drains the main-thread queue, as the host's tick does.
std::unique_ptr<Scenario> MakeEndpointScenario();
// Two raw pipe ends (platform::NamedPipe) and a thread on the far end.
std::unique_ptr<Scenario> MakeRawScenario();

}  // namespace pipe_bench
