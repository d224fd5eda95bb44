/*
 * Reads the child's command line for a connect time, finds its script and record files beside the
 * executable, parses the script, and runs a ChildAgent over a named-pipe channel with the parsed
 * steps. Records are written only when the script file exists, and then a script that fails to
 * parse ends the child before any connect attempt. The crash and hang hooks get real behaviour
 * here: a trap and an endless sleep.
 */
#include "tools/reference_child/child_main.h"

#include <fstream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "Common/platform/crash_dialogs.h"
#include "Common/platform/module_path.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "include/zadi_plugin/revovo_app_head.h"
#include "tools/command_line/tool_command_line.h"
#include "tools/reference_child/child_agent.h"
#include "tools/reference_child/child_pipe_channel.h"

namespace reference_child {
namespace {

constexpr const char* kDescription =
    R"(The reference child agent of vivudo_raz: connects to the plugin's pipe,
announces itself with "sys_standby", answers every message that needs an
answer with "sys_pa_reply_from" and ends on "sys_zadi_exits". A script
beside it (DuzedEreze.script, tools/reference_child/child_script.h) adds
steps and makes it record what it sees in DuzedEreze.<pid>.record.

  DuzedEreze.exe -w ACCOUNT -s LOGIN_TYPE -u LOGIN -p HOST_FOLDER [-a AREA] -z ZONE)";

constexpr const char* kFooter = R"(
The plugin writes the identity options unquoted: a value may be missing or
split at its blanks, and both are accepted.

Exit codes:
  0   "sys_zadi_exits" received (--help and --version too)
  1   the pipe broke
  2   the script could not be read or has an error (said on standard error)
  3   a script's "wait" ran out of time
  4   no plugin pipe to connect to within the connect time
  64  bad command line; nothing was done
  any other: the script's "exit CODE")";

}  // namespace

int ParseChildCommandLine(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err, uint32_t* connect_timeout_ms) {
    CLI::App app(kDescription, "DuzedEreze.exe");
    tool_command_line::Prepare(app, kFooter);
    std::string ignored;
    const struct {
        const char* name;
        const char* help;
    } identity[] = {
        {"-w", "the account id"}, {"-s", "the login type"},
        {"-u", "the login id"},   {"-p", "the folder of the host executable"},
        {"-a", "the area code"},  {"-z", "the zone id"},
    };
    // All six identity options write into one throw-away string, so their values are accepted and
    // never used; expected(0, 1) lets an option stand with no value.
    for (const auto& option : identity) {
        app.add_option(option.name, ignored, option.help)->expected(0, 1)->type_name("VALUE");
    }
    *connect_timeout_ms = kDefaultConnectTimeoutMs;
    // Set to the default before parsing, so it holds when the option is absent; 0 goes on to the
    // agent as no limit.
    app.add_option("--connect-timeout", *connect_timeout_ms,
                   "give up connecting to the plugin's pipe after MS milliseconds (0: never; "
                   "default " +
                       std::to_string(kDefaultConnectTimeoutMs) + ")")
        ->type_name("MS");
    // Words of a value split at its blanks are extras; an unknown option is not.
    app.allow_extras();
    // A non-negative result from Parse, for help, version or a usage error, is the exit code and
    // ends parsing here.
    if (const int code = tool_command_line::Parse(app, args, out, err, kExitUsage); code >= 0)
        return code;
    // A leftover word starting with "-" and longer than one character is refused as an unknown
    // option, so a lone "-" still passes. Example: "-p C:\My Games" leaves "Games" as an extra and
    // is accepted, while "--verbose" ends with kExitUsage.
    for (const std::string& word : app.remaining()) {
        if (word.size() > 1 && word[0] == '-')
            return tool_command_line::UsageError(app, err, "unknown option " + word, kExitUsage);
    }
    return -1;
}

// Drops an ".exe" extension in any letter case. Example: DuzedEreze.EXE with pid 4120 gives
// DuzedEreze.script and, only if that file exists, DuzedEreze.4120.record; a name without ".exe"
// is kept whole as the stem.
ChildFiles ChildFilesFor(const std::filesystem::path& exe, uint32_t pid) {
    std::filesystem::path stem = exe;
    std::u16string ext = exe.extension().u16string();
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (ext == u".exe") stem.replace_extension();
    ChildFiles files;
    files.script = stem;
    files.script += ".script";
    if (std::filesystem::exists(files.script)) {
        files.record = stem;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // about "." + std::to_string(...).
        files.record += ".";
        files.record += std::to_string(pid);
        files.record += ".record";
    }
    return files;
}

int RunReferenceChild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    uint32_t connect_timeout_ms = 0;
    // The program's own word is dropped before parsing; empty args give no words.
    const std::vector<std::string> words(args.empty() ? args.begin() : args.begin() + 1,
                                         args.end());
    if (const int code = ParseChildCommandLine(words, out, err, &connect_timeout_ms); code >= 0)
        return code;
    // A crash ends the child at once, as the plugin's watchdog expects to see it.
    platform::DisableCrashDialogs();
    const uint32_t pid = platform::CurrentProcessId();
    const ChildFiles files = ChildFilesFor(platform::ExecutablePath(), pid);
    const ChildRecorder recorder(files.record);

    // The script is read before "start" is recorded: a test that sees the
    // start may write the next child's script without racing this one.
    std::string script_text;
    // A record path is set only when the script file exists, so the script is read only then.
    if (!files.record.empty()) {
        std::ifstream in(files.script, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        script_text = text.str();
    }
    recorder.Record({{"event", "start"}, {"pid", pid}, {"args", args}});

    ChildScript script;
    if (!files.record.empty()) {
        std::string error;
        // A bad script is reported on err, recorded, and ends the child with kExitBadScript.
        if (!ParseChildScript(script_text, script, &error)) {
            err << "DuzedEreze.exe: " << platform::Utf16ToUtf8(files.script.u16string()) << ": "
                << error << std::endl;
            recorder.Record({{"event", "script_error"}, {"error", error}});
            recorder.Record({{"event", "exit"}, {"code", kExitBadScript}});
            return kExitBadScript;
        }
    }

    ChildAgentHooks hooks;
    // __builtin_trap ends the process by an illegal instruction.
    hooks.crash = [] { __builtin_trap(); };
    hooks.hang = [] {
        for (;;) platform::SleepMs(1000);
    };
    hooks.now_ms = [] { return platform::TickCount(); };
    hooks.sleep_ms = [](uint32_t ms) { platform::SleepMs(ms); };
    hooks.connect_timeout_ms = connect_timeout_ms;
    hooks.report = [&err](const std::string& text) {
        err << "DuzedEreze.exe: " << text << std::endl;
    };

    // A "pipe" line in the script replaces the plugin's pipe name; either name reaches the channel
    // as UTF-16.
    ChildPipeChannel channel(platform::Utf8ToUtf16(
        script.pipe_name.empty() ? zevu_zadi::revovo_wire::kPipeName : script.pipe_name));
    ChildAgent agent(channel, recorder, std::move(hooks));
    return agent.Run(script.steps);
}

}  // namespace reference_child
