/*
 * Implements the soak rig and its helpers: process figures, order checks of numbered packages, a
 * host that only counts, and Rig. Rig's constructor builds a private temporary folder holding
 * copies of the module and the child plus the child's script, loads the module and creates the
 * plugin, recording any failure in error_ with plugin_ left null. Ticks, Release and record
 * reading then drive and inspect it. ParseSeq feeds both the host-side count (on_child_command)
 * and the child-side count read back from ".record" files.
 */
#include "bench/soak/soak_rig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Common/platform/module_path.h"
#include "Common/platform/process_info.h"
#include "Common/platform/process_resources.h"
#include "tests/support/own_processes.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
constexpr const char* kChildName = "DuzedEreze.exe";

}  // namespace

Usage Measure() {
    return Usage{platform::HandleUsage(), platform::ThreadCount(), platform::MemoryUsage()};
}

std::string Describe(const std::string& label, const Usage& usage) {
    char line[160];
    std::snprintf(line, sizeof line, "%-14s handles %u, threads %u, memory %.1f MiB", label.c_str(),
                  static_cast<unsigned>(usage.handles), static_cast<unsigned>(usage.threads),
                  static_cast<double>(usage.memory) / (1024.0 * 1024.0));
    return line;
}

// For 0, 1, 3, 2: 0 and 1 advance next to 2, 3 adds one to skipped and sets next to 4, and 2 then
// lands in behind.
void SequenceCheck::See(uint64_t seq) {
    ++received;
    if (seq == next) {
        ++next;
    } else if (seq > next) {
        skipped += seq - next;
        next = seq + 1;
    } else {
        ++behind;
    }
}

// next == count means the highest number seen was count - 1; with received == count and no skip or
// late number, each of 0..count-1 came exactly once.
bool SequenceCheck::Clean(uint64_t count) const {
    return received == count && next == count && skipped == 0 && behind == 0;
}

std::string SequenceCheck::Describe() const {
    return "received " + std::to_string(received) + ", skipped " + std::to_string(skipped) +
           ", duplicated or late " + std::to_string(behind);
}

// The body is copied into a std::string so strtoull reads a NUL-terminated text; only the first
// "seq": is used, and false also covers a key not followed by digits.
bool ParseSeq(const char* body, size_t size, uint64_t& seq) {
    static constexpr char kKey[] = "\"seq\":";
    const std::string text(body, size);
    const size_t at = text.find(kKey);
    if (at == std::string::npos) return false;
    const char* start = text.c_str() + at + sizeof kKey - 1;
    char* end = nullptr;
    seq = std::strtoull(start, &end, 10);
    return end != start;
}

std::string SeqBody(uint64_t seq) {
    return "{\"seq\":" + std::to_string(seq) + "}";
}

// Only codes 1 and 2 are counted; any other code is ignored.
void SoakHost::on_error(IGame_plugin*, int32_t code, const char*) {
    if (code == 1) ++lose_response;
    if (code == 2) ++overflow;
}

// A "soak_seq" whose body has no number falls through and is counted in other_commands.
void SoakHost::on_child_command(IGame_plugin*, const char* command, const void* body,
                                uint32_t body_size, uint32_t) {
    if (std::strcmp(command, kSeqCommand) == 0) {
        uint64_t seq = 0;
        if (ParseSeq(static_cast<const char*>(body), body_size, seq)) {
            from_child.See(seq);
            return;
        }
    }
    if (std::strcmp(command, kHelloCommand) == 0) {
        ++hello;
        return;
    }
    ++other_commands;
}

// The folder is named after the process id, and leftovers of an earlier run with that name are
// removed first.
Rig::Rig(const std::string& child_script, bool keep_folder) : keep_folder_(keep_folder) {
    folder_ =
        fs::temp_directory_path() / ("vivudo_soak_" + std::to_string(platform::CurrentProcessId()));
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::create_directories(folder_);
    const fs::path build = fs::path(platform::ExecutablePath()).parent_path();
    const std::string module_name = reference_host::PluginFileName();
    std::error_code failed;
    fs::copy_file(build / module_name, folder_ / module_name, failed);
    // The child is copied only when the module's copy succeeded, so `failed` holds the first
    // error.
    if (!failed) fs::copy_file(build / kChildName, folder_ / kChildName, failed);
    if (failed) {
        error_ =
            "cannot copy the module and the child from " + build.string() + ": " + failed.message();
        return;
    }
    std::ofstream(folder_ / "DuzedEreze.script", std::ios::binary) << child_script;
    loader_ = std::make_unique<reference_host::PluginLoader>();
    // Load fills error_ on failure, leaving plugin_ null so ok() reports it.
    if (!loader_->Load((folder_ / module_name).string(), &error_)) return;
    plugin_ = loader_->create_game_plugin();
    if (plugin_ == nullptr) error_ = "create_game_plugin returned null";
}

Rig::~Rig() {
    if (plugin_ != nullptr && !released_) plugin_->release();
    // Children are ended before the module is unloaded and the folder removed, since a running
    // child would hold its file.
    testing_support::EndProcessesOfImage(folder_ / kChildName, 9, 5000);
    // Released, the module has no thread left: unloading it frees its files
    // (Windows keeps a loaded module's file).
    loader_.reset();
    if (keep_folder_) {
        std::fprintf(stderr, "soak: kept %s\n", folder_.string().c_str());
        return;
    }
    std::error_code failed;
    fs::remove_all(folder_, failed);
    if (failed)
        std::fprintf(stderr, "soak: cannot remove %s: %s\n", folder_.string().c_str(),
                     failed.message().c_str());
}

bool Rig::Init() {
    return plugin_->Init2("10001", 2, "soak player", 7, "zone seven", "C:\\Games\\game.exe", false,
                          &host_);
}

// With step 0: made 2500 ms ago and now_ at 12000 gives 12500; if now_ were already 13000 it
// becomes 13000.001, so host time always rises.
void Rig::Tick(double step_ms) {
    if (step_ms > 0) {
        now_ += step_ms;
    } else {
        const double real = 10000.0 + std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - made_)
                                          .count();
        now_ = std::max(now_ + 0.001, real);
    }
    plugin_->tick(now_);
}

double Rig::Release() {
    const auto start = std::chrono::steady_clock::now();
    plugin_->release();
    // Marks the plugin released so the destructor does not release it a second time.
    released_ = true;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::vector<uint32_t> Rig::RunningChildren() const {
    return testing_support::ProcessesOfImage(folder_ / kChildName);
}

void Rig::RemoveRecords() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder_, ignored))
        if (entry.path().extension() == ".record") fs::remove(entry.path(), ignored);
}

// Files are sorted by name so the numbers of successive children are checked as one sequence in
// that order.
Rig::ChildSide Rig::ReadRecords() const {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder_, ignored))
        if (entry.path().extension() == ".record") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ChildSide side;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // A line being written right now may be incomplete: stop there.
            const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
            // An unparsable line ends reading of that file only; the next file is still read.
            if (record.is_discarded()) break;
            const std::string event = record.value("event", "");
            const std::string cmd = record.value("cmd", "");
            // Exit records are taken whatever their command; a record without "code" gives -1.
            if (event == "exit") side.exit_codes.push_back(record.value("code", -1));
            if (event == "sent" && cmd == kSeqCommand) ++side.seq_sent;
            if (event != "recv") continue;
            if (cmd == "sys_zadi_exits") side.exit_notice = true;
            if (cmd == "soak_done") side.finished = true;
            if (cmd != kSeqCommand) continue;
            const std::string body = record.value("body", "");
            uint64_t seq = 0;
            if (ParseSeq(body.data(), body.size(), seq)) side.received.See(seq);
        }
    }
    return side;
}

}  // namespace soak
