// The reference host's IPlugin_host_callback: records every callback the
// plugin makes (and optionally prints it), and answers get_bar_info with a
// configurable record. Used on the host's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "include/zadi_plugin/game_plugin.h"

namespace reference_host {

using zevu_zadi::NetbarInfo;
using zevu_zadi::zadi_plugin::v1::IGame_plugin;
using zevu_zadi::zadi_plugin::v1::IPlugin_host_callback;

struct Callback {
    explicit Callback(std::string callback_name) : name(std::move(callback_name)) {}

    std::string name;              // "on_ready", "on_error", ...
    const void* plugin = nullptr;  // first argument, when the slot has one
    int32_t code = 0;              // on_error code, on_switch_zone zone id
    std::string text;              // on_error text, on_child_command command
    std::string body;              // on_child_command body bytes
    uint32_t user_value = 0;       // on_child_command user value
    bool body_was_null = false;
};

class RecordingHost final : public IPlugin_host_callback {
  public:
    void reserved_callback0() override { Record(Callback("reserved_callback0")); }
    void reserved_callback1() override { Record(Callback("reserved_callback1")); }
    void on_ready(IGame_plugin* plugin) override;
    void on_error(IGame_plugin* plugin, int32_t code, const char* text) override;
    void reserved_callback4() override { Record(Callback("reserved_callback4")); }
    void reserved_callback5() override { Record(Callback("reserved_callback5")); }
    void on_start_game(IGame_plugin* plugin) override;
    void on_switch_zone(IGame_plugin* plugin, int32_t zone_id) override;
    void reserved_callback8() override { Record(Callback("reserved_callback8")); }
    bool get_bar_info(NetbarInfo* info) override;
    void on_child_command(IGame_plugin* plugin, const char* command, const void* body,
                          uint32_t body_size, uint32_t user_value) override;

    // What get_bar_info answers: nullopt leaves the record untouched and
    // returns false.
    std::optional<NetbarInfo> bar_info;
    // Called with a printable line for every callback (the tool prints it).
    std::function<void(const std::string&)> printer;
    // Called with every callback once it is recorded, still inside the
    // plugin's call: a host that calls back into the plugin from there.
    std::function<void(const Callback&)> reaction;

    const std::vector<Callback>& callbacks() const { return callbacks_; }
    size_t Count(const std::string& name) const;
    // The latest callback of that name; a "none" record when there is none.
    const Callback& Last(const std::string& name) const;
    void ClearCallbacks() { callbacks_.clear(); }
    // The bytes the plugin handed to the last get_bar_info, before filling.
    const std::vector<uint8_t>& last_bar_info_request() const { return last_bar_info_request_; }

  private:
    void Record(Callback callback);
    std::vector<Callback> callbacks_;
    std::vector<uint8_t> last_bar_info_request_;
};

std::string Describe(const Callback& callback);

}  // namespace reference_host
