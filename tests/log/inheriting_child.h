// A child process started the way a host may start one: with every
// inheritable handle of this process (Windows: CreateProcessW with
// bInheritHandles; natively posix_spawn, which keeps every descriptor not
// marked close-on-exec). It sleeps until it is ended. Test support only.
#pragma once

#include <filesystem>
#include <memory>

namespace log_test {

class InheritingChild {
  public:
    InheritingChild();
    ~InheritingChild();  // ends the child and waits for it
    InheritingChild(const InheritingChild&) = delete;
    InheritingChild& operator=(const InheritingChild&) = delete;

    // Starts log_test_sleeper from this test's folder.
    bool Start();
    // Whether anyone but this process holds `path` open, asked after this
    // process has closed it. Windows: the file cannot be opened without
    // sharing; natively: the child's descriptors name it.
    bool FileHeldElsewhere(const std::filesystem::path& path) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace log_test
