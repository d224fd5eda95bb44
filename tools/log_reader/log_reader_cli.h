// The log reader's command line, apart from main() so the tests run it in
// process: `args` without the program name; the decoded text goes to `out`
// (or the --output file), the report and errors to `err`. Returns the exit
// code (kExitCodes in the .cpp: 0 complete, 1 usage, 2 unreadable input or
// key, 3 not a log file, 4 decoded only in part). Bad command lines are
// refused before any file is read or written.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace log_reader {

inline constexpr int kExitComplete = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitUnreadable = 2;
inline constexpr int kExitNotALog = 3;
inline constexpr int kExitPartial = 4;

// How often --follow reads the memory log again.
inline constexpr unsigned kFollowIntervalMs = 500;

struct ReaderEnvironment {
    // Standard input, read for the input file "-". Null: std::cin.
    std::istream* in = nullptr;
    // Called between two reads of --follow; false ends following (exit
    // code 0). Empty: waits kFollowIntervalMs and goes on until the
    // process is stopped.
    std::function<bool()> follow_wait;
};

int RunLogReader(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ReaderEnvironment& environment = {});

}  // namespace log_reader
