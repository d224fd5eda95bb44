// The soak rig: the real plugin module and the reference child in a private
// folder, driven by this process as the host. It counts what the child
// sends (the numbered "soak_seq" commands are checked for order), reads what
// each child received from the child's record files, and measures what the
// process holds. One rig per process: the module keeps its state for the
// life of the process. Used from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "include/zadi_plugin/game_plugin.h"
#include "tools/reference_host/plugin_loader.h"

namespace soak {

using zevu_zadi::NetbarInfo;
using zevu_zadi::zadi_plugin::v1::IGame_plugin;
using zevu_zadi::zadi_plugin::v1::IPlugin_host_callback;

// The numbered command both sides send; its body is {"seq":N}.
inline constexpr const char* kSeqCommand = "soak_seq";
// The child's first words, once connected.
inline constexpr const char* kHelloCommand = "soak_hello";

// What the process holds at one moment.
struct Usage {
    uint32_t handles = 0;
    uint32_t threads = 0;
    uint64_t memory = 0;
};
Usage Measure();
// "handles 12, threads 5, memory 9.8 MiB", with `label` first.
std::string Describe(const std::string& label, const Usage& usage);

// Numbers seen in the order they arrive, expected 0, 1, 2, ...
struct SequenceCheck {
    uint64_t received = 0;
    uint64_t next = 0;     // the number expected next
    uint64_t skipped = 0;  // numbers jumped over (lost, or yet to come out of order)
    uint64_t behind = 0;   // numbers at or below one already seen (duplicated or late)
    void See(uint64_t seq);
    // Every number below `count` exactly once, in order, and nothing else.
    bool Clean(uint64_t count) const;
    std::string Describe() const;
};

// The number in a {"seq":N} body; false when there is none.
bool ParseSeq(const char* body, size_t size, uint64_t& seq);
std::string SeqBody(uint64_t seq);

// A host that keeps counts, never the messages.
class SoakHost final : public IPlugin_host_callback {
  public:
    void reserved_callback0() override {}
    void reserved_callback1() override {}
    void on_ready(IGame_plugin*) override { ++ready; }
    void on_error(IGame_plugin* plugin, int32_t code, const char* text) override;
    void reserved_callback4() override {}
    void reserved_callback5() override {}
    void on_start_game(IGame_plugin*) override {}
    void on_switch_zone(IGame_plugin*, int32_t) override {}
    void reserved_callback8() override {}
    bool get_bar_info(NetbarInfo*) override { return false; }
    void on_child_command(IGame_plugin* plugin, const char* command, const void* body,
                          uint32_t body_size, uint32_t user_value) override;

    uint64_t ready = 0;
    uint64_t hello = 0;
    uint64_t lose_response = 0;  // on_error 1
    uint64_t overflow = 0;       // on_error 2
    uint64_t other_commands = 0;
    SequenceCheck from_child;
};

class Rig {
  public:
    // Makes the folder with the module and the child from this tool's own
    // folder, and `child_script` for every child. Check ok() after.
    Rig(const std::string& child_script, bool keep_folder);
    // Releases the plugin if that was not done, ends the children started
    // from the folder, unloads the module and removes the folder (unless
    // `keep_folder`: its log is then there to read).
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return plugin_ != nullptr; }
    const std::string& error() const { return error_; }
    IGame_plugin* plugin() const { return plugin_; }
    SoakHost& host() { return host_; }
    const std::filesystem::path& folder() const { return folder_; }

    bool Init();
    // One tick, host time advancing by `step_ms`; with 0 the host time is
    // the real time since the rig was made (at least a little later than
    // the last tick), as a host's frame clock: the plugin's time-outs
    // (heartbeat, answers) then mean what they mean to a real host.
    void Tick(double step_ms);
    // Releases the plugin; the real milliseconds release took.
    double Release();

    std::vector<uint32_t> RunningChildren() const;
    // Removes the record files of children that have ended (call when none runs).
    void RemoveRecords() const;
    // The "recv" records of `command` in every record file, checked as a
    // sequence (files in the order of their names), and whether any child
    // received the exit notice.
    struct ChildSide {
        SequenceCheck received;
        uint64_t seq_sent = 0;  // "soak_seq" the children say they sent
        bool exit_notice = false;
        bool finished = false;  // some child recorded "soak_done"
        std::vector<int> exit_codes;
    };
    ChildSide ReadRecords() const;

  private:
    std::filesystem::path folder_;
    std::unique_ptr<reference_host::PluginLoader> loader_;
    IGame_plugin* plugin_ = nullptr;
    SoakHost host_;
    double now_ = 10000.0;
    std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
    bool released_ = false;
    bool keep_folder_ = false;
    std::string error_;
};

}  // namespace soak
