#include "tests/relay_e2e/plugin_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Common/platform/module_path.h"
#include "Common/platform/process.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "tests/support/own_processes.h"
#include "tests/support/wait_until.h"

namespace testing_support {
namespace {

constexpr const char16_t* kChildName = u"DuzedEreze.exe";

std::filesystem::path BuildFolder() {
    return std::filesystem::path(platform::ExecutablePath()).parent_path();
}

std::filesystem::path ChildIn(const std::filesystem::path& folder) {
    return folder / kChildName;
}

}  // namespace

PluginSandbox::PluginSandbox(const std::string& child_script, bool load_by_relative_path,
                             const std::function<void(const std::filesystem::path&)>& before_load) {
    folder_ = std::filesystem::temp_directory_path() /
              ("vivudo_relay_" + std::to_string(platform::CurrentProcessId()));
    // Left over by an earlier test of the same process id.
    EndProcessesOfImage(ChildIn(folder_), 9, 5000);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::create_directories(folder_);
    const std::filesystem::path build = BuildFolder();
    const std::string module_name = reference_host::PluginFileName();
    std::filesystem::copy_file(build / module_name, folder_ / module_name);
    std::filesystem::copy_file(build / "DuzedEreze.exe", folder_ / "DuzedEreze.exe");
    // The script file also makes every child keep its record.
    WriteChildScript(child_script);
    if (before_load) before_load(folder_);
    std::string error;
    std::filesystem::path module = folder_ / module_name;
    if (load_by_relative_path) {
        std::filesystem::current_path(folder_.parent_path());
        module = folder_.filename() / module_name;
    }
    if (loader_.Load(module.string(), &error)) {
        plugin_ = loader_.create_game_plugin();
    } else {
        ADD_FAILURE() << "cannot load the plugin: " << error;
    }
    // The plugin object lives for the process: so does its module.
    loader_.KeepLoaded();
}

PluginSandbox::~PluginSandbox() {
    // As a host must before it goes: the pipe's threads end here.
    if (plugin_ != nullptr) plugin_->release();
    EndProcessesOfImage(ChildIn(folder_), 9, 5000);
    // The module stays loaded and its log open: natively their files go with
    // the folder; Windows keeps a loaded module's file and an open log, so
    // there everything else goes and they stay until the run's temp folder
    // goes.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    std::filesystem::remove(folder_, ignored);
}

void PluginSandbox::WriteChildScript(const std::string& text) const {
    std::ofstream(folder_ / "DuzedEreze.script", std::ios::binary | std::ios::trunc) << text;
}

bool PluginSandbox::Init(const char* game_path) {
    return plugin_ != nullptr &&
           plugin_->Init2("10001", 2, "player one", 7, "zone seven", game_path, false, &host_);
}

bool PluginSandbox::TickUntil(const std::function<bool()>& done, uint32_t timeout_ms,
                              double step_ms) {
    return WaitUntil(
        [&] {
            plugin_->tick(now_ += step_ms);
            return done();
        },
        timeout_ms, 5);
}

void PluginSandbox::TickRounds(int rounds, double step_ms) {
    for (int i = 0; i < rounds; ++i) {
        plugin_->tick(now_ += step_ms);
        // A host's frames come with real time between them, in which the
        // pipe's threads and the child act: that pause is what is run here.
        platform::SleepMs(5);
    }
}

std::vector<uint32_t> PluginSandbox::Children() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
        // DuzedEreze.<pid>.record
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".record") continue;
        const size_t first = name.find('.'), last = name.rfind('.');
        if (first == last) continue;
        const uint32_t pid =
            static_cast<uint32_t>(std::stoul(name.substr(first + 1, last - first - 1)));
        if (std::find(children_.begin(), children_.end(), pid) == children_.end())
            children_.push_back(pid);
    }
    return children_;
}

std::vector<nlohmann::json> PluginSandbox::Records(uint32_t pid) const {
    std::vector<nlohmann::json> records;
    std::ifstream in(folder_ / ("DuzedEreze." + std::to_string(pid) + ".record"));
    std::string line;
    while (std::getline(in, line)) {
        // A line being written right now may be incomplete: stop there.
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded()) break;
        records.push_back(record);
    }
    return records;
}

std::vector<nlohmann::json> PluginSandbox::Received(uint32_t pid) const {
    std::vector<nlohmann::json> received;
    for (const auto& r : Records(pid))
        if (r.value("event", "") == "recv") received.push_back(r);
    return received;
}

std::vector<std::string> PluginSandbox::ReceivedCommands(uint32_t pid) const {
    std::vector<std::string> cmds;
    for (const auto& r : Received(pid)) cmds.push_back(r.value("cmd", ""));
    return cmds;
}

bool PluginSandbox::HasRecord(uint32_t pid, const std::string& event) const {
    for (const auto& r : Records(pid))
        if (r.value("event", "") == event) return true;
    return false;
}

std::vector<uint32_t> PluginSandbox::RunningChildren() const {
    return ProcessesOfImage(ChildIn(folder_));
}

}  // namespace testing_support
