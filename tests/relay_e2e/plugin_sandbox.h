// The real plugin module and the reference child in a private folder, as a
// client installs them: vivudo_raz beside DuzedEreze.exe, with the child's
// script beside it. The test is the host: it loads the module, drives it
// with ticks and sees the child through the child's record files.
//
// One sandbox per test process (the module keeps its state for the life of
// the process). Only children started from the sandbox's folder are found
// and ended, so sandboxes of other test processes run beside it unharmed.
// The destructor releases the plugin, ends those children and removes the
// folder (under Windows the loaded module and its open log stay behind).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/reference_host/plugin_loader.h"
#include "tools/reference_host/recording_host.h"

namespace testing_support {

class PluginSandbox {
  public:
    // `child_script`: what every child started from now on does. With
    // `load_by_relative_path` the module is loaded by a path relative to the
    // current folder, as a host that changed into its own folder would.
    // `before_load` sees the sandbox's folder, with the module and the
    // child in it, before the module is loaded.
    explicit PluginSandbox(
        const std::string& child_script = "", bool load_by_relative_path = false,
        const std::function<void(const std::filesystem::path&)>& before_load = {});
    ~PluginSandbox();
    PluginSandbox(const PluginSandbox&) = delete;
    PluginSandbox& operator=(const PluginSandbox&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    reference_host::PluginLoader& loader() { return loader_; }
    // create_game_plugin's object (null when the module did not load).
    zevu_zadi::zadi_plugin::v1::IGame_plugin* plugin() const { return plugin_; }
    reference_host::RecordingHost& host() { return host_; }

    void WriteChildScript(const std::string& text) const;

    // Init2 with a fixed identity and this sandbox's host.
    bool Init(const char* game_path = "C:\\Games\\game.exe");

    // Ticks (host time advancing by `step_ms` a round, with a short real
    // pause between rounds) until `done` holds; false after `timeout_ms`
    // of real time.
    bool TickUntil(const std::function<bool()>& done, uint32_t timeout_ms = 30000,
                   double step_ms = 50.0);
    // Ticks for `rounds` rounds.
    void TickRounds(int rounds, double step_ms = 50.0);
    double now() const { return now_; }

    // Children that have recorded anything, in the order first seen.
    std::vector<uint32_t> Children();
    std::vector<nlohmann::json> Records(uint32_t pid) const;
    // The messages child `pid` received, in order.
    std::vector<nlohmann::json> Received(uint32_t pid) const;
    std::vector<std::string> ReceivedCommands(uint32_t pid) const;
    bool HasRecord(uint32_t pid, const std::string& event) const;
    // Running children started from this sandbox's folder.
    std::vector<uint32_t> RunningChildren() const;

  private:
    std::filesystem::path folder_;
    reference_host::PluginLoader loader_;
    zevu_zadi::zadi_plugin::v1::IGame_plugin* plugin_ = nullptr;
    reference_host::RecordingHost host_;
    double now_ = 10000.0;
    std::vector<uint32_t> children_;
};

}  // namespace testing_support
