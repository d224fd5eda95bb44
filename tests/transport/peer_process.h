// A helper process for tests: started from this test's folder, waited for
// or killed. Test support only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace transport_test {

class PeerProcess {
  public:
    PeerProcess();
    ~PeerProcess();  // kills a process still running
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Runs `program` (a file name beside this test executable, without
    // extension) with `arguments`.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);
    // The exit code, or -1 if it has not ended within `timeout_ms`.
    int Wait(uint32_t timeout_ms);
    // The process id given at start (0 before).
    uint32_t pid() const;
    void Kill();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace transport_test
