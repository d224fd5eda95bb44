#include "tools/reference_child/child_main.h"

#include <fstream>
#include <sstream>

#include "Common/platform/crash_dialogs.h"
#include "Common/platform/module_path.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "include/zadi_plugin/revovo_app_head.h"
#include "tools/reference_child/child_agent.h"
#include "tools/reference_child/child_pipe_channel.h"

namespace reference_child {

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

int RunReferenceChild(const std::vector<std::string>& args) {
    // A crash ends the child at once, as the plugin's watchdog expects to see it.
    platform::DisableCrashDialogs();
    const uint32_t pid = platform::CurrentProcessId();
    const ChildFiles files = ChildFilesFor(platform::ExecutablePath(), pid);
    const ChildRecorder recorder(files.record);

    // The script is read before "start" is recorded: a test that sees the
    // start may write the next child's script without racing this one.
    std::string script_text;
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
        if (!ParseChildScript(script_text, script, &error)) {
            recorder.Record({{"event", "script_error"}, {"error", error}});
            recorder.Record({{"event", "exit"}, {"code", kExitBadScript}});
            return kExitBadScript;
        }
    }

    ChildAgentHooks hooks;
    hooks.crash = [] { __builtin_trap(); };
    hooks.hang = [] {
        for (;;) platform::SleepMs(1000);
    };
    hooks.now_ms = [] { return platform::TickCount(); };
    hooks.sleep_ms = [](uint32_t ms) { platform::SleepMs(ms); };

    ChildPipeChannel channel(platform::Utf8ToUtf16(
        script.pipe_name.empty() ? zevu_zadi::revovo_wire::kPipeName : script.pipe_name));
    ChildAgent agent(channel, recorder, std::move(hooks));
    return agent.Run(script.steps);
}

}  // namespace reference_child
