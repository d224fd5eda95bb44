// What the reference child saw and did, one JSON object a line, appended to
// a file so that tests can read it even after the child crashed or was
// killed. Each line is written and closed at once. No path: records nothing.
//
//   {"event":"start","pid":N,"args":[...]}       the child's words, program first
//   {"event":"connected"}
//   {"event":"sent","cmd":C,"need_reply":0|1,"stamp":N,"body":B}
//   {"event":"recv","cmd":C,"need_reply":0|1,"stamp":N,"user_data":N,"body":B}
//   {"event":"wait_timeout","cmd":C}  {"event":"broken"}  {"event":"hang"}
//   {"event":"script_error","error":E}  {"event":"crash"}  {"event":"exit","code":N}
//   {"event":"connect_timeout","ms":N}
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace reference_child {

class ChildRecorder {
  public:
    ChildRecorder() = default;
    explicit ChildRecorder(std::filesystem::path path) : path_(std::move(path)) {}

    void Record(const nlohmann::json& event) const;

  private:
    std::filesystem::path path_;
};

}  // namespace reference_child
