// The command-line handling the tools share: CLI11 parsing with --help and
// --version, and one form for every usage error, printed before a tool
// does anything:
//
//   <tool>: <what is wrong>
//   Try '<tool> --help'.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tool_command_line {

// Adds --help (-h) and --version to `app`, and `exit_codes` (the tool's
// documented exit codes) as the help text's footer.
void Prepare(CLI::App& app, const std::string& exit_codes);

// Parses `args` (without the program name). Returns -1 to go on; 0 after
// printing the help or the version to `out`; `usage_code` after printing a
// usage error to `err`.
int Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          int usage_code);

// Prints a usage error found after parsing; returns `usage_code`.
int UsageError(const CLI::App& app, std::ostream& err, const std::string& message, int usage_code);

// "<tool> <version>".
std::string VersionLine(const CLI::App& app);

}  // namespace tool_command_line
