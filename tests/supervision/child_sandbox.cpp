/*
 * Builds a private copy of the reference child for each test, in a fresh temp folder, and drives
 * and watches that copy. The child reads one shared script written by WriteScript and appends one
 * JSON line per event to a record file for its pid; Records reads that file, and WaitForRecord and
 * Args poll it until an event shows up. The destructor first ends every process of the copy, then
 * retries removing the folder, and last clears the load path and name that UseAsRevovo set.
 */
#include "tests/supervision/child_sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Common/platform/module_path.h"
#include "Common/platform/process.h"
#include "Common/platform/process_info.h"
#include "Common/platform/tick_count.h"
#include "src/public_info_mgr.h"
#include "tests/support/own_processes.h"
#include "tests/support/wait_until.h"
#include "tools/reference_child/child_main.h"

namespace testing_support {
namespace {

// Shared by all sandboxes of this test process; fetch_add gives each constructor its own number,
// even across threads.
std::atomic<int> g_sandbox_count{0};

}  // namespace

ChildSandbox::ChildSandbox() {
    // E.g. process 4120 making its third sandbox gets "4120_2", so the folder is
    // vivudo_supervision_4120_2 and the copy is DuzedEreze_4120_2.exe.
    const std::string unique = std::to_string(platform::CurrentProcessId()) + "_" +
                               std::to_string(g_sandbox_count.fetch_add(1));
    folder_ = std::filesystem::temp_directory_path() / ("vivudo_supervision_" + unique);
    // Clears a leftover from an earlier run that had the same pid, since copy_file with default
    // options fails when the target exists.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // The reference child is built beside the test binaries.
    const std::filesystem::path built =
        std::filesystem::path(platform::ExecutablePath()).parent_path() / "DuzedEreze.exe";
    exe_ = folder_ / ("DuzedEreze_" + unique + ".exe");
    std::filesystem::copy_file(built, exe_);
}

ChildSandbox::~ChildSandbox() {
    // Processes end first, so the copy is no longer running when the folder is removed.
    KillAll();
    // A just-ended process may hold its file for a moment (Windows).
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The error_code overloads make a failed removal return false and retry, instead of
            // throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            return !std::filesystem::exists(folder_, ignored);
        },
        5000, 20))
        << "the sandbox folder " << folder_ << " stays";
    // Undoes UseAsRevovo, so later tests do not launch a copy that no longer exists.
    zevu_zadi::public_info_mgr::instance().load_file_path.clear();
    zevu_zadi::public_info_mgr::instance().load_file_name.clear();
}

std::u16string ChildSandbox::CommandLine(const std::u16string& args) const {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // u"\"" + text.
    std::u16string line(1, u'"');
    line += exe_path();
    line += u'"';
    if (!args.empty()) {
        line += u' ';
        line += args;
    }
    return line;
}

void ChildSandbox::UseAsRevovo() const {
    zevu_zadi::public_info_mgr::instance().load_file_path = exe_path();
    zevu_zadi::public_info_mgr::instance().load_file_name = exe_name();
}

void ChildSandbox::WriteScript(const std::string& text) const {
    // Pid 0 names the one script that every child of this copy reads. The temporary stream is
    // flushed and closed at the end of the statement, so a child started next sees the whole text.
    // trunc drops the old script.
    std::ofstream(reference_child::ChildFilesFor(exe_, 0).script,
                  std::ios::binary | std::ios::trunc)
        << text;
}

std::vector<nlohmann::json> ChildSandbox::Records(uint32_t pid) const {
    // Empty (nothing recorded) until a script exists.
    const std::filesystem::path record = reference_child::ChildFilesFor(exe_, pid).record;
    // A missing record file makes the first getline fail, so the result is empty.
    std::ifstream in(record, std::ios::binary);
    std::vector<nlohmann::json> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A line still being written is skipped until it is whole.
        nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
        if (!value.is_discarded()) lines.push_back(std::move(value));
    }
    return lines;
}

bool ChildSandbox::WaitForRecord(uint32_t pid, const std::string& event,
                                 uint32_t timeout_ms) const {
    return WaitUntil(
        [&] {
            // Each poll, every 5 ms, re-reads the whole record file.
            for (const auto& line : Records(pid))
                if (line.value("event", "") == event) return true;
            return false;
        },
        timeout_ms, 5);
}

std::vector<std::string> ChildSandbox::Args(uint32_t pid) const {
    // Empty both when no start record appears in time and when none is found afterwards.
    if (!WaitForRecord(pid, "start")) return {};
    for (const auto& line : Records(pid))
        if (line.value("event", "") == "start") return line["args"].get<std::vector<std::string>>();
    return {};
}

std::vector<uint32_t> ChildSandbox::Running() const {
    return ProcessesOfImage(exe_);
}

void ChildSandbox::KillAll() const {
    EndProcessesOfImage(exe_, 1);
}

bool WaitForProcessEnd(uint32_t pid, uint32_t timeout_ms) {
    platform::Process process;
    // Any failure to open counts as the process being gone.
    if (platform::Process::Open(pid, process) != 0) return true;
    return process.Wait(timeout_ms) == 0;
}

}  // namespace testing_support
