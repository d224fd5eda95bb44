/*
 * Records each plugin callback in arrival order: the printer sees its line first, then the record
 * is stored, then the reaction runs. Count and Last search that list by name. get_bar_info also
 * keeps the raw bytes of the record the plugin passed in, taken before the host fills it.
 */
#include "tools/reference_host/recording_host.h"

#include <cstdio>
#include <cstring>

namespace reference_host {

// The record is stored before the reaction runs, so callbacks the reaction triggers are recorded
// after this one.
void RecordingHost::Record(Callback callback) {
    if (printer) printer(Describe(callback));
    callbacks_.push_back(std::move(callback));
    // A copy: the reaction may call back into the plugin, which may record more.
    if (reaction) reaction(Callback(callbacks_.back()));
}

size_t RecordingHost::Count(const std::string& name) const {
    size_t count = 0;
    for (const Callback& c : callbacks_) count += c.name == name ? 1 : 0;
    return count;
}

const Callback& RecordingHost::Last(const std::string& name) const {
    // A static record lets Last return a reference even when nothing matches; its fields keep
    // their defaults (code 0, empty text).
    static const Callback none("none");
    // Scanning from the end makes the newest match win.
    for (auto it = callbacks_.rbegin(); it != callbacks_.rend(); ++it) {
        if (it->name == name) return *it;
    }
    return none;
}

void RecordingHost::on_ready(IGame_plugin* plugin) {
    Callback c("on_ready");
    c.plugin = plugin;
    Record(std::move(c));
}

void RecordingHost::on_error(IGame_plugin* plugin, int32_t code, const char* text) {
    Callback c("on_error");
    c.plugin = plugin;
    c.code = code;
    c.text = text != nullptr ? text : "";
    Record(std::move(c));
}

void RecordingHost::on_start_game(IGame_plugin* plugin) {
    Callback c("on_start_game");
    c.plugin = plugin;
    Record(std::move(c));
}

void RecordingHost::on_switch_zone(IGame_plugin* plugin, int32_t zone_id) {
    Callback c("on_switch_zone");
    c.plugin = plugin;
    c.code = zone_id;
    Record(std::move(c));
}

bool RecordingHost::get_bar_info(NetbarInfo* info) {
    Callback c("get_bar_info");
    if (info != nullptr) {
        // The snapshot is taken before the record is overwritten. A null pointer leaves the
        // previous snapshot unchanged.
        const auto* bytes = reinterpret_cast<const uint8_t*>(info);
        last_bar_info_request_.assign(bytes, bytes + sizeof(NetbarInfo));
    }
    const bool filled = info != nullptr && bar_info.has_value();
    if (filled) *info = *bar_info;
    // code 1 or 0 keeps the outcome so that Describe can print true or false.
    c.code = filled ? 1 : 0;
    Record(std::move(c));
    return filled;
}

void RecordingHost::on_child_command(IGame_plugin* plugin, const char* command, const void* body,
                                     uint32_t body_size, uint32_t user_value) {
    Callback c("on_child_command");
    c.plugin = plugin;
    c.text = command != nullptr ? command : "";
    // This flag tells a null body from an empty one; body_size is ignored when body is null.
    c.body_was_null = body == nullptr;
    if (body != nullptr) c.body.assign(static_cast<const char*>(body), body_size);
    c.user_value = user_value;
    Record(std::move(c));
}

std::string Describe(const Callback& c) {
    // snprintf cuts each line at 511 characters. The body is printed as a C string capped at 300
    // characters, so it stops at its first zero byte while size shows the full length: body
    // "ab\0cd" prints body=ab, size=5.
    char line[512];
    if (c.name == "on_error") {
        std::snprintf(line, sizeof line, "on_error(code=%d, text=\"%s\")", c.code, c.text.c_str());
    } else if (c.name == "on_switch_zone") {
        std::snprintf(line, sizeof line, "on_switch_zone(zone_id=%d)", c.code);
    } else if (c.name == "get_bar_info") {
        std::snprintf(line, sizeof line, "get_bar_info() -> %s", c.code ? "true" : "false");
    } else if (c.name == "on_child_command") {
        std::snprintf(line, sizeof line,
                      "on_child_command(cmd=\"%s\", body=%.300s, size=%zu, user=%u)",
                      c.text.c_str(), c.body_was_null ? "(null)" : c.body.c_str(), c.body.size(),
                      static_cast<unsigned>(c.user_value));
    } else {
        std::snprintf(line, sizeof line, "%s()", c.name.c_str());
    }
    return line;
}

}  // namespace reference_host
