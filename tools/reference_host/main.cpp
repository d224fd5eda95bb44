// reference_host: loads the plugin like the game-platform client does and
// drives it from a script.
//
//   reference_host [--plugin PATH] [--quiet] [--mermaid FILE]
//                  [SCRIPT_FILE | -c "cmd; cmd; ..."]
//
// Without a script file or -c, commands are read from standard input. The
// plugin defaults to vivudo_raz.dll (.so natively) beside this executable.
// Every call into the plugin, every callback, and what the reference child
// beside the plugin records, is printed as one line of the conversation;
// --mermaid also writes it as a Mermaid sequence diagram.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/reference_host/conversation.h"
#include "tools/reference_host/host_script.h"
#include "tools/reference_host/plugin_loader.h"

namespace {

void Usage() {
    std::puts(
        "usage: reference_host [--plugin PATH] [--quiet] [--mermaid FILE]\n"
        "                      [SCRIPT_FILE | -c \"cmd; cmd\"]\n"
        "Loads the plugin, calls create_game_plugin and runs the commands; see\n"
        "tools/reference_host/host_script.h for the command list.");
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin_path = reference_host::ExecutableFolder() + reference_host::PluginFileName();
    std::string script_file, inline_script, mermaid_file;
    bool quiet = false, has_inline = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc) {
            plugin_path = argv[++i];
        } else if (a == "--mermaid" && i + 1 < argc) {
            mermaid_file = argv[++i];
        } else if (a == "-c" && i + 1 < argc) {
            inline_script = argv[++i];
            has_inline = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            script_file = a;
        }
    }

    const auto print = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };

    reference_host::PluginLoader loader;
    std::string error;
    if (!loader.Load(plugin_path, &error)) {
        std::fprintf(stderr, "reference_host: cannot load %s: %s\n", plugin_path.c_str(),
                     error.c_str());
        return 2;
    }
    print("loaded " + plugin_path);

    const std::string plugin_folder = std::filesystem::path(plugin_path).parent_path().string();
    reference_host::Conversation conversation(plugin_folder,
                                              quiet ? std::function<void(const std::string&)>()
                                                    : print);
    reference_host::RecordingHost host;
    host.printer = [&](const std::string& line) { conversation.Callback(line); };
    reference_host::ScriptContext context;
    context.host = &host;
    context.get_version = loader.get_version;
    context.last_error = loader.last_error;
    context.print = print;
    context.plugin_folder = plugin_folder;
    context.host_call = [&](const std::string& line) { conversation.HostCall(line); };
    context.after_tick = [&] { conversation.PollChildren(); };
    context.note = [&](const std::string& text) { conversation.Note(text); };
    context.plugin = loader.create_game_plugin();
    print(std::string("create_game_plugin() -> ") + (context.plugin ? "plugin object" : "null"));

    std::stringstream inline_lines;
    std::ifstream file;
    std::istream* in = &std::cin;
    if (has_inline) {
        for (char& c : inline_script)
            if (c == ';') c = '\n';
        inline_lines << inline_script;
        in = &inline_lines;
    } else if (!script_file.empty()) {
        file.open(script_file);
        if (!file) {
            std::fprintf(stderr, "reference_host: cannot open %s\n", script_file.c_str());
            return 2;
        }
        in = &file;
    }

    int status = 0;
    std::string line;
    while (std::getline(*in, line)) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!reference_host::RunCommand(context, line, &error)) {
            std::fprintf(stderr, "reference_host: %s\n", error.c_str());
            status = 1;
        }
    }
    conversation.PollChildren();
    if (!mermaid_file.empty()) {
        std::ofstream out(mermaid_file, std::ios::binary | std::ios::trunc);
        out << conversation.Mermaid();
        if (!out) {
            std::fprintf(stderr, "reference_host: cannot write %s\n", mermaid_file.c_str());
            status = 1;
        } else {
            print("sequence diagram written to " + mermaid_file);
        }
    }
    loader.KeepLoaded();
    return status;
}
