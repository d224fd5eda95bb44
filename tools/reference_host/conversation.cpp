/*
 * Collects a host–plugin–child conversation as steps and renders it as a Mermaid sequence diagram.
 * Host calls, callbacks and notes are added directly. Child steps come from the children's record
 * files, which PollChildren reads a piece at a time by remembering how far each file was read. The
 * constructor marks files already present as read up to their current size, so only later appends
 * show up. Each step also goes to the optional print callback as one line.
 */
#include "tools/reference_host/conversation.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace reference_host {
namespace {

constexpr std::size_t kShownBody = 120;

std::string Shorten(const std::string& text) {
    // Example: a 130-byte body becomes its first 120 bytes followed by "...".
    if (text.size() <= kShownBody) return text;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
    // about string + literal here.
    std::string shown = text.substr(0, kShownBody);
    shown.append("...");
    return shown;
}

// Mermaid reads ";" as a line break and "#" as the start of an entity.
std::string ForMermaid(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Example: "a;b#c" becomes "a#59;b#35;c"; line breaks turn into blanks so each message
        // stays on one diagram line.
        if (c == ';') {
            out += "#59;";
        } else if (c == '#') {
            out += "#35;";
        } else if (c == '\n' || c == '\r') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string Message(const nlohmann::json& record) {
    // A missing cmd or body gives an empty part; the body is added after a blank only when it is
    // not empty.
    std::string text = record.value("cmd", "");
    const std::string body = record.value("body", "");
    if (!body.empty()) {
        text.push_back(' ');
        text.append(Shorten(body));
    }
    return text;
}

}  // namespace

Conversation::Conversation(std::filesystem::path child_folder,
                           std::function<void(const std::string&)> print)
    : child_folder_(std::move(child_folder)), print_(std::move(print)) {
    // Children of earlier runs are gone (the plugin ends stale ones), but a
    // new child may get an old one's id and append to its file.
    for (const auto& path : RecordFiles()) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        // A file whose size cannot be read gets no entry here and is later read from its start.
        if (!error) read_up_to_[path] = size;
    }
}

std::vector<std::filesystem::path> Conversation::RecordFiles() const {
    std::error_code error;
    std::vector<std::filesystem::path> records;
    // With an error_code, a missing folder gives an empty list instead of throwing; sorting by
    // path keeps the poll order stable.
    for (const auto& entry : std::filesystem::directory_iterator(child_folder_, error)) {
        if (entry.path().extension() == ".record") records.push_back(entry.path());
    }
    std::sort(records.begin(), records.end());
    return records;
}

void Conversation::Add(Step::Kind kind, const std::string& text, const std::string& printed) {
    steps_.push_back({kind, text});
    if (print_) print_(printed);
}

void Conversation::HostCall(const std::string& text) {
    Add(Step::kHostCall, text, "host   -> plugin : " + text);
}

void Conversation::Callback(const std::string& text) {
    Add(Step::kCallback, text, "plugin -> host   : " + text);
}

void Conversation::Note(const std::string& text) {
    Add(Step::kNote, text, "-- " + text);
}

void Conversation::PollChildren() {
    for (const auto& path : RecordFiles()) {
        std::ifstream in(path, std::ios::binary);
        // operator[] starts a file first seen here at offset 0.
        std::uintmax_t& done = read_up_to_[path];
        in.seekg(static_cast<std::streamoff>(done));
        std::string line;
        // Only whole lines: one still being written is read at the next poll.
        while (std::getline(in, line) && !in.eof()) {
            // The + 1 counts the newline getline consumed. Example: with "ab\ncd" and done 0, "ab"
            // is added and done becomes 3; "cd" hits end of file and waits for the next poll.
            done += line.size() + 1;
            AddRecord(line);
        }
    }
}

void Conversation::AddRecord(const std::string& line) {
    // Parsed without exceptions: a malformed line comes back discarded and is skipped, as is any
    // JSON that is not an object.
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return;
    const std::string event = record.value("event", "");
    if (event == "sent") {
        Add(Step::kFromChild, Message(record), "child  -> plugin : " + Message(record));
    } else if (event == "recv") {
        Add(Step::kToChild, Message(record), "plugin -> child  : " + Message(record));
    } else if (event == "start") {
        const std::string text = "child started, pid " + std::to_string(record.value("pid", 0));
        Add(Step::kChildNote, text, "child  : " + text);
    } else if (event == "exit") {
        const std::string text = "child exits with code " + std::to_string(record.value("code", 0));
        Add(Step::kChildNote, text, "child  : " + text);
    } else if (event == "script_error") {
        const std::string text = "child script error: " + record.value("error", "");
        Add(Step::kChildNote, text, "child  : " + text);
    } else if (event == "crash" || event == "broken" || event == "connected" || event == "hang") {
        Add(Step::kChildNote, "child " + event, "child  : " + event);
    }
}

std::string Conversation::Mermaid() const {
    std::ostringstream out;
    out << "sequenceDiagram\n"
        << "    participant H as Host (reference_host)\n"
        << "    participant P as vivudo_raz\n"
        << "    participant C as DuzedEreze.exe\n";
    for (const Step& step : steps_) {
        const std::string text = ForMermaid(step.text);
        // Solid arrows for calls and messages, dashed for the plugin's callbacks to the host;
        // notes sit over the child or across all three.
        switch (step.kind) {
            case Step::kHostCall:
                out << "    H->>P: " << text << "\n";
                break;
            case Step::kCallback:
                out << "    P-->>H: " << text << "\n";
                break;
            case Step::kToChild:
                out << "    P->>C: " << text << "\n";
                break;
            case Step::kFromChild:
                out << "    C->>P: " << text << "\n";
                break;
            case Step::kChildNote:
                out << "    Note over C: " << text << "\n";
                break;
            case Step::kNote:
                out << "    Note over H,C: " << text << "\n";
                break;
        }
    }
    return out.str();
}

}  // namespace reference_host
