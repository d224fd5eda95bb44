/*
 * Finds the child executable beside the module, builds its command line, and starts or ends it.
 * get_load_file_path and get_load_file_name fill public_info_mgr's cached values only while they
 * are empty, so once a value is set, later calls keep returning it. KillRunning looks up processes
 * by the child's file name and ends only those whose image path matches that cached path.
 * MakeRunning creates the child from the same path and the line from BuildRevovoCommandLine, and
 * hands the new handle to the caller.
 */
#include "src/revovo_app_launch.h"

#include <vector>

#include "Common/log/log.h"
#include "Common/platform/command_line.h"
#include "Common/platform/file_path.h"
#include "Common/platform/module_path.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "src/public_info_mgr.h"

namespace zevu_zadi {

const std::u16string& get_load_file_path() {
    public_info_mgr& mgr = public_info_mgr::instance();
    // Without the module folder there is no path: a bare file name would be
    // looked for in whatever the current folder is.
    if (mgr.load_file_path.empty() && !mgr.module_folder_path().empty())
        mgr.load_file_path = mgr.module_folder_path() + kRevovoFileName;
    // The reference points into the shared instance, so a caller that got it while empty sees the
    // path once a later call fills it.
    return mgr.load_file_path;
}

const std::u16string& get_load_file_name() {
    public_info_mgr& mgr = public_info_mgr::instance();
    // A name already set is never replaced here.
    if (mgr.load_file_name.empty()) mgr.load_file_name = kRevovoFileName;
    return mgr.load_file_name;
}

namespace revovo_app {
namespace {

constexpr uint32_t kKillWaitMs = 3000;

// Each ASCII digit widens to one char16_t; -1 becomes u"-1".
std::u16string Decimal(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string HostFolder() {
    return platform::FolderOfPath(platform::ExecutablePath());
}

std::u16string BuildRevovoCommandLine(const std::u16string& load_file_path,
                                      const RevovoLaunchParams& params,
                                      const std::u16string& host_folder) {
    // Example: path C:\a\DuzedEreze.exe, account abc, type 1, login "x y", folder C:\h, empty
    // area, zone 5 gives "C:\a\DuzedEreze.exe" -w abc -s 1 -u "x y" -p "C:\h" -z 5.
    std::u16string line;
    // The program word knows no escapes, and a path holds no quote.
    line += u'"';
    line += load_file_path;
    line += u'"';
    line += u" -w ";
    line += platform::QuoteArgument(platform::Utf8ToUtf16(params.account_id));
    line += u" -s ";
    line += Decimal(params.login_type);
    line += u" -u ";
    line += platform::QuoteArgument(platform::Utf8ToUtf16(params.login_id));
    line += u" -p ";
    line += platform::QuoteArgumentAlways(host_folder);
    // Only "-a" is optional; an empty account or login still writes its flag followed by a quoted
    // empty word.
    if (!params.area_code.empty()) {
        line += u" -a ";
        line += platform::QuoteArgument(platform::Utf8ToUtf16(params.area_code));
    }
    line += u" -z ";
    line += Decimal(params.zone_id);
    return line;
}

bool KillRunning() {
    const std::u16string& name = get_load_file_name();
    const std::u16string& path = get_load_file_path();
    // With no name or path there is nothing to match, and that counts as success.
    if (name.empty() || path.empty()) return true;
    std::vector<uint32_t> pids;
    // A failed lookup is treated like finding no process.
    if (!platform::FindProcessesByExeName(name, pids)) return true;

    const uint32_t self = platform::CurrentProcessId();
    bool all_ended = true;
    for (const uint32_t pid : pids) {
        // Never the host itself, whatever its file is called.
        if (pid == self) continue;
        // Only our own child's file is ours to end: a program of the same
        // name elsewhere (another product's, another installation's) is
        // left running.
        platform::Process process;
        std::u16string image;
        // The image path is asked for only once the process has opened; either failure code leaves
        // that process running.
        uint32_t error = platform::Process::Open(pid, process);
        if (error == 0) error = process.ImagePath(image);
        if (error != 0) {
            ZLOG_WARNING(
                "[revovo_app][CRevovoAppWatchdog::KillRunning] process %u of the revovo's name "
                "cannot be queried, err_code:%u; left running",
                static_cast<unsigned>(pid), static_cast<unsigned>(error));
            continue;
        }
        if (!platform::SameExecutablePath(image, path)) continue;
        // The wait's non-zero result marks failure, but the loop still goes on to end the
        // remaining matches.
        process.Terminate(0);
        if (process.Wait(kKillWaitMs) != 0) {
            ZLOG_ERROR(
                "[revovo_app][CRevovoAppWatchdog::KillRunning] start_loader - cannot kill the old "
                "revovo");
            all_ended = false;
        }
    }
    return all_ended;
}

bool MakeRunning(const RevovoLaunchParams& params, uint32_t& pid, platform::Process& process) {
    const std::u16string& path = get_load_file_path();
    // Empty while the module folder is unknown, so no bare file name is launched from the current
    // folder.
    if (path.empty()) {
        ZLOG_ERROR("[revovo_app][CRevovoAppWatchdog::MakeRunning]%s", "load_file_path empty");
        return false;
    }
    const std::u16string host_folder = HostFolder();
    const std::u16string command_line = BuildRevovoCommandLine(path, params, host_folder);

    // Created into a local, so the caller's process is replaced only by a child that actually
    // started.
    platform::Process created;
    const uint32_t error = platform::Process::Create(path, command_line, created);
    if (error != 0) {
        ZLOG_ERROR(
            "[revovo_app][CRevovoAppWatchdog::MakeRunning]create revovo failed, err_code:%d.",
            static_cast<int>(error));
        // Both outputs are cleared, so no pid or handle of an earlier child survives a failed
        // launch.
        pid = 0;
        process.Close();
        return false;
    }
    pid = created.pid();
    process = std::move(created);
    ZLOG_TRACE("[revovo_app][CRevovoAppWatchdog::MakeRunning]create revovo success PID:%u",
               static_cast<unsigned>(pid));
    return true;
}

}  // namespace revovo_app
}  // namespace zevu_zadi
