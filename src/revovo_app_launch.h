// Locating, launching and killing the child executable (DuzedEreze.exe,
// beside this module). Host thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Common/platform/process.h"

namespace zevu_zadi {

inline constexpr const char16_t* kRevovoFileName = u"DuzedEreze.exe";

// The module folder followed by kRevovoFileName, filled the first time it
// is asked for while empty (public_info_mgr's load file path); empty while
// the module folder is unknown.
const std::u16string& get_load_file_path();
// kRevovoFileName, filled the first time it is asked for while empty.
const std::u16string& get_load_file_name();

namespace revovo_app {

// What the child is launched with (UTF-8 texts, at most 127 bytes each).
struct RevovoLaunchParams {
    std::string account_id;
    int32_t login_type = -1;
    std::string login_id;
    std::string area_code;  // "-a" is left out when empty
    uint32_t zone_id = 0;
};

// The folder of the host process's executable (platform::FolderOfPath: no
// trailing separator, but a root keeps its own, "C:\"). The child's "-p"
// word and the standby reply's parent_path both take it from here.
std::u16string HostFolder();

// "<path>" -w <account> -s <type> -u <login> -p "<folder>" [-a <area>] -z <zone>.
// Account, login and area are written as they are unless they are empty or
// hold a blank, tab or quote: then they are quoted by the Windows argument
// rules. The folder is always quoted, by the same rules.
std::u16string BuildRevovoCommandLine(const std::u16string& load_file_path,
                                      const RevovoLaunchParams& params,
                                      const std::u16string& host_folder);

// Terminates every running instance of the child's executable (a process
// of the child's file name whose full image path is get_load_file_path())
// with exit code 0 and waits up to 3000 ms for each. Processes of the same
// name elsewhere are left running; one that cannot be opened or queried is
// left alone with a WARNING line. False, with an ERROR line, when an
// instance did not end.
bool KillRunning();

// Creates the child with the command line above. On success `pid` and
// `process` hold the new child (a handle held before is closed); on failure
// pid is 0 and `process` holds nothing.
bool MakeRunning(const RevovoLaunchParams& params, uint32_t& pid, platform::Process& process);

}  // namespace revovo_app
}  // namespace zevu_zadi
