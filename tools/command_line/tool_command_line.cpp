#include "tools/command_line/tool_command_line.h"

#include <algorithm>

#include "vivudo_version.h"

namespace tool_command_line {

void Prepare(CLI::App& app, const std::string& exit_codes) {
    // On Windows CLI11 would take "/x" for an option: a path (under Wine a
    // Unix one) must stay a path.
    app.allow_windows_style_options(false);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", VersionLine(app), "print the version and exit");
    app.footer(exit_codes);
}

std::string VersionLine(const CLI::App& app) {
    return app.get_name() + " " + VIVUDO_VERSION;
}

int UsageError(const CLI::App& app, std::ostream& err, const std::string& message, int usage_code) {
    err << app.get_name() << ": " << message << "\nTry '" << app.get_name() << " --help'.\n";
    return usage_code;
}

int Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          int usage_code) {
    // CLI11 takes a vector of words last word first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
        return -1;
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << VersionLine(app) << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        return UsageError(app, err, e.what(), usage_code);
    }
}

}  // namespace tool_command_line
