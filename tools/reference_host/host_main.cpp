/*
 * Runs the reference host from its arguments to its exit code. It parses the options, reads the
 * whole script into memory, loads the plugin and creates its object, then feeds each command line
 * to RunCommand with a ScriptContext. Host calls, the RecordingHost's callbacks, notes and the
 * child records polled after each tick all flow into one Conversation. The Conversation is built
 * before create_game_plugin, so record bytes written by this run's children count as new. After
 * the last command the children are polled once more and the Mermaid diagram is written if asked
 * for.
 */
#include "tools/reference_host/host_main.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/platform/file_path.h"
#include "Common/platform/text_convert.h"
#include "tools/command_line/tool_command_line.h"
#include "tools/reference_host/conversation.h"
#include "tools/reference_host/host_script.h"
#include "tools/reference_host/plugin_loader.h"

namespace reference_host {
namespace {

constexpr const char* kDescription =
    R"(Loads the plugin like the game-platform client does, calls create_game_plugin
and runs the script's commands (tools/reference_host/host_script.h lists
them). Every call into the plugin, every callback, and what the reference
child beside the plugin records in this run, is printed as one line of the
conversation.

  reference_host [options] [SCRIPT_FILE | -c "cmd; cmd"])";

constexpr const char* kFooter = R"(
Without SCRIPT_FILE or -c (or with SCRIPT_FILE -) the commands are read from
standard input, which is said on standard error first.

Exit codes:
  0   every command ran (--help and --version too)
  1   a command was unknown or malformed (the others still ran)
  2   the plugin could not be loaded, or a file could not be read or written
  64  bad command line; nothing was loaded)";

// Empty strings mean the option was not given.
struct Options {
    std::string plugin;
    std::string script_file;
    std::string inline_script;
    std::string mermaid;
    bool quiet = false;
};

// UTF-8 text is turned into a path through UTF-16, so non-ASCII names reach the file system as
// characters rather than raw bytes.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(platform::Utf8ToUtf16(utf8));
}

// Returns an exit code, or -1 to go on.
int ParseArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   Options* o) {
    // A code of 0 or more from Parse ends the run at once, as 0 for --help or --version and
    // kExitUsage for bad arguments.
    CLI::App app(kDescription, "reference_host");
    tool_command_line::Prepare(app, kFooter);
    app.add_option(
           "--plugin", o->plugin,
           std::string("the plugin module (default: ") + PluginFileName() + " beside this program)")
        ->type_name("PATH");
    app.add_option("--mermaid", o->mermaid, "also write the conversation as a Mermaid diagram")
        ->type_name("FILE");
    app.add_flag("--quiet", o->quiet, "print only the commands' results, not the conversation");
    auto* inline_script =
        app.add_option("-c", o->inline_script, "the commands, separated by ';' or line breaks")
            ->type_name("SCRIPT");
    auto* file = app.add_option("SCRIPT_FILE", o->script_file,
                                "the commands, one per line; - reads standard input");
    // Giving both -c and SCRIPT_FILE is a usage error.
    inline_script->excludes(file);
    if (const int code = tool_command_line::Parse(app, args, out, err, kExitUsage); code >= 0)
        return code;
    // The diagram's folder is checked now, so a bad --mermaid path fails with 64 before anything
    // is loaded rather than after the whole run. A bare file name has an empty folder and is not
    // checked.
    if (!o->mermaid.empty()) {
        const std::filesystem::path folder =
            platform::FolderOfPath(platform::Utf8ToUtf16(o->mermaid));
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            return tool_command_line::UsageError(
                app, err, "--mermaid: no folder " + platform::Utf16ToUtf8(folder.u16string()),
                kExitUsage);
        }
    }
    return -1;
}

}  // namespace

int RunReferenceHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::istream& in) {
    Options options;
    if (const int code = ParseArguments(args, out, err, &options); code >= 0) return code;
    if (options.plugin.empty()) options.plugin = ExecutableFolder() + PluginFileName();

    // The script is read before the plugin is loaded: a wrong name costs nothing.
    std::stringstream script;
    // Points at the in-memory script unless the commands come from standard input, so one getline
    // loop serves every source.
    std::istream* commands = &script;
    if (!options.inline_script.empty()) {
        // The -c text is cut at ';' and line breaks outside quotes and JSON, then rejoined with
        // '\n' so the loop sees one command per line.
        for (const std::string& line : SplitScriptLines(options.inline_script))
            script << line << '\n';
    } else if (!options.script_file.empty() && options.script_file != "-") {
        std::ifstream file(PathOf(options.script_file), std::ios::binary);
        if (!file) {
            err << "reference_host: cannot open " << options.script_file << "\n";
            return kExitUnusable;
        }
        script << file.rdbuf();
    } else {
        commands = &in;
    }

    // std::endl flushes each line, so the conversation shows as it happens even when the output is
    // piped.
    const auto print = [&out](const std::string& line) { out << line << std::endl; };
    PluginLoader loader;
    std::string error;
    if (!loader.Load(options.plugin, &error)) {
        err << "reference_host: cannot load " << options.plugin << ": " << error << "\n";
        return kExitUnusable;
    }
    print("loaded " + options.plugin);

    const std::string plugin_folder =
        platform::Utf16ToUtf8(platform::FolderOfPath(platform::Utf8ToUtf16(options.plugin)));
    // With --quiet the print function is empty, so the Conversation stays silent while command
    // results still go through `print`.
    Conversation conversation(PathOf(plugin_folder),
                              options.quiet ? std::function<void(const std::string&)>() : print);
    RecordingHost host;
    // The plugin's callbacks into the RecordingHost become callback lines of the conversation.
    host.printer = [&](const std::string& line) { conversation.Callback(line); };
    ScriptContext context;
    context.host = &host;
    context.get_version = loader.get_version;
    context.last_error = loader.last_error;
    context.print = print;
    context.plugin_folder = plugin_folder;
    context.host_call = [&](const std::string& line) { conversation.HostCall(line); };
    context.after_tick = [&] { conversation.PollChildren(); };
    context.note = [&](const std::string& text) { conversation.Note(text); };
    // create_game_plugin may return null; echo, note, version, last_error and child_script still
    // work, and every other command fails.
    context.plugin = loader.create_game_plugin();
    print(std::string("create_game_plugin() -> ") + (context.plugin ? "plugin object" : "null"));

    if (commands == &in) {
        err << "reference_host: reading commands from standard input (one per line; end of input "
               "ends the run)"
            << std::endl;
    }
    int status = kExitOk;
    std::string line;
    // A failing command does not stop the run: its error is reported and the exit status becomes 1
    // while later commands still run.
    while (std::getline(*commands, line)) {
        // The file was read in binary mode, so a CRLF script leaves a '\r' on each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line.erase(0, line.find_first_not_of(" \t"));
        if (!RunCommand(context, line, &error)) {
            err << "reference_host: " << error << std::endl;
            status = kExitCommandFailed;
        }
    }
    // This catches records the children wrote after the last tick.
    conversation.PollChildren();
    if (!options.mermaid.empty()) {
        // The stream is closed before it is tested, so an error while flushing also counts as a
        // write failure. Exit status 2 then replaces 1.
        std::ofstream diagram(PathOf(options.mermaid), std::ios::binary | std::ios::trunc);
        diagram << conversation.Mermaid();
        diagram.close();
        if (!diagram) {
            err << "reference_host: cannot write " << options.mermaid << "\n";
            status = kExitUnusable;
        } else {
            print("sequence diagram written to " + options.mermaid);
        }
    }
    loader.KeepLoaded();
    return status;
}

}  // namespace reference_host
