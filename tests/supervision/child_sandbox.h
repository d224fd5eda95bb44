// A private copy of the reference child for one test: its own folder under
// the temp folder and its own file name, so that the plugin's ending of
// "every stale instance of the child" never reaches another test's
// children. Scripts and records live beside the copy
// (tools/reference_child/child_main.h). The destructor ends every process
// started from the copy (found by its path, never by its name alone) and
// removes the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

class ChildSandbox {
  public:
    ChildSandbox();
    ~ChildSandbox();
    ChildSandbox(const ChildSandbox&) = delete;
    ChildSandbox& operator=(const ChildSandbox&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& exe() const { return exe_; }
    std::u16string exe_path() const { return exe_.u16string(); }
    std::u16string exe_name() const { return exe_.filename().u16string(); }

    // The quoted copy, then `args` after a blank when there are any.
    std::u16string CommandLine(const std::u16string& args = u"") const;

    // Makes the plugin's launch steps use this copy (its path and name).
    void UseAsRevovo() const;

    // The script every child started from now on reads.
    void WriteScript(const std::string& text) const;

    // Every record line of the child `pid` so far.
    std::vector<nlohmann::json> Records(uint32_t pid) const;
    // Waits (real time, at most `timeout_ms`) until the child `pid` has
    // recorded `event`; false when it did not.
    bool WaitForRecord(uint32_t pid, const std::string& event, uint32_t timeout_ms = 20000) const;
    // The words the child `pid` recorded at its start.
    std::vector<std::string> Args(uint32_t pid) const;

    // Ids of running processes of this copy (by its whole path).
    std::vector<uint32_t> Running() const;
    // Ends them all and waits for each.
    void KillAll() const;

  private:
    std::filesystem::path folder_;
    std::filesystem::path exe_;
};

// Waits (real time) for process `pid` to end; true when it has (or is gone).
bool WaitForProcessEnd(uint32_t pid, uint32_t timeout_ms = 20000);

}  // namespace testing_support
