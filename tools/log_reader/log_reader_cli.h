// The log reader's command line, apart from main() so the tests run it in
// process: `args` without the program name; the decoded text goes to `out`
// (or the --output file), the report and errors to `err`. Returns the exit
// code (see kHelp in the .cpp: 0 complete, 1 usage, 2 unreadable input or
// key, 3 not a log file, 4 decoded only in part).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace log_reader {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitUnreadable = 2;
inline constexpr int kExitNotALog = 3;
inline constexpr int kExitPartial = 4;

int RunLogReader(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace log_reader
