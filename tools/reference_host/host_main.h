// The reference host's command line and run, apart from main() so the tests
// run its argument handling in process. `args` without the program name;
// the conversation goes to `out`, errors and notices to `err`; `in` is read
// when the commands come from standard input. Returns the exit code.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace reference_host {

inline constexpr int kExitOk = 0;             // every command ran
inline constexpr int kExitCommandFailed = 1;  // a command was unknown or malformed
inline constexpr int kExitUnusable = 2;       // the plugin or a file could not be used
inline constexpr int kExitUsage = 64;         // bad command line; nothing was loaded

int RunReferenceHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::istream& in);

}  // namespace reference_host
