// The conversation between host, plugin and child, as the reference host
// sees it: its own calls into the plugin, the plugin's callbacks, and what
// the reference child recorded beside the plugin (DuzedEreze.<pid>.record,
// written when DuzedEreze.script exists) during this run: what the record
// files held when the conversation began belongs to earlier runs and is
// never shown. Each event is printed as a readable line at once and kept
// for a Mermaid sequence diagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace reference_host {

class Conversation {
  public:
    // Notes how far the record files in `child_folder` go now.
    Conversation(std::filesystem::path child_folder, std::function<void(const std::string&)> print);

    void HostCall(const std::string& text);  // host -> plugin
    void Callback(const std::string& text);  // plugin -> host
    void Note(const std::string& text);      // a remark of the host's
    // Reads what the children recorded since the last poll.
    void PollChildren();

    // The diagram so far, as Mermaid text.
    std::string Mermaid() const;

  private:
    struct Step {
        enum Kind { kHostCall, kCallback, kToChild, kFromChild, kChildNote, kNote } kind;
        std::string text;
    };
    void Add(Step::Kind kind, const std::string& text, const std::string& printed);
    void AddRecord(const std::string& line);
    std::vector<std::filesystem::path> RecordFiles() const;

    std::filesystem::path child_folder_;
    std::function<void(const std::string&)> print_;
    std::vector<Step> steps_;
    // Bytes of each record file already shown, or there before this run.
    std::map<std::filesystem::path, std::uintmax_t> read_up_to_;
};

}  // namespace reference_host
