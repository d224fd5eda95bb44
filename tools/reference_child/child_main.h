// The reference child agent DuzedEreze.exe (natively also named
// DuzedEreze.exe, so the plugin finds and kills it by the same name).
//
// Beside its executable it looks for "<name>.script" (child_script.h; the
// ".exe" of the name dropped). When that file exists the child also records
// what it sees into "<name>.<pid>.record" (child_recorder.h); without it the
// child only follows the contract and records nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace reference_child {

struct ChildFiles {
    std::filesystem::path script;
    std::filesystem::path record;  // empty when nothing is recorded
};

// The files of the child whose executable is `exe` and whose id is `pid`.
ChildFiles ChildFilesFor(const std::filesystem::path& exe, uint32_t pid);

// The child's command line, as the plugin writes it (values may be missing
// or split at blanks: the plugin neither quotes nor checks them):
//   DuzedEreze.exe -w ACCOUNT -s LOGIN_TYPE -u LOGIN -p "HOST FOLDER" [-a AREA] -z ZONE
// and --connect-timeout MS, --help, --version. Returns -1 to go on, or the
// exit code after printing the help or the version to `out`, or a usage
// error to `err` (kExitUsage). `connect_timeout_ms` gets the time to try.
int ParseChildCommandLine(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err, uint32_t* connect_timeout_ms);

// The whole child; `args` are its words, the program first. Usage and
// script errors go to `err`.
int RunReferenceChild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace reference_child
