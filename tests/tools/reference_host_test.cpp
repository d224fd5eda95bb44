// The reference host: its script words, its command line, and the
// conversation it shows, down to a run of the real module and child.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/platform/process.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "tools/reference_host/conversation.h"
#include "tools/reference_host/host_main.h"
#include "tools/reference_host/host_script.h"
#include "tools/reference_host/plugin_loader.h"
#include "vivudo_version.h"

namespace {

namespace fs = std::filesystem;
using reference_host::Conversation;

// A fresh folder of this test's own, removed with what can go at the end
// (a module still loaded cannot go on Windows).
class TempFolder {
  public:
    // The folder name carries the current process id, so two runs at once get different folders. A
    // leftover from an earlier run that had the same id is removed first.
    explicit TempFolder(const std::string& name)
        : path_(fs::temp_directory_path() /
                ("vivudo_host_" + name + "_" + std::to_string(platform::CurrentProcessId()))) {
        std::error_code ignored;
        // A missing folder is the usual case here, so the error is ignored. create_directories
        // below is the throwing overload, so a folder that cannot be made fails the test at
        // construction.
        fs::remove_all(path_, ignored);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // A destructor must not throw. Anything that cannot be removed, such as a loaded module,
        // simply stays.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // Returns the folder, or a file inside it when a name is given, as UTF-8 for the host's string
    // arguments. The path goes through u16string instead of the narrow native encoding.
    std::string utf8(const std::string& name = "") const {
        return platform::Utf16ToUtf8((name.empty() ? path_ : path_ / name).u16string());
    }

  private:
    fs::path path_;
};

void Append(const fs::path& path, const std::string& text) {
    // Binary mode writes "\n" unchanged. Appending lets a test grow a record file across polls,
    // like a child still writing.
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

struct HostRun {
    int code;
    std::string out, err;
};

// Runs the host in this process, with string streams for its output, error output and input, and
// returns its exit code with both outputs.
HostRun Host(const std::vector<std::string>& args, const std::string& input = "") {
    std::ostringstream out, err;
    std::istringstream in(input);
    const int code = reference_host::RunReferenceHost(args, out, err, in);
    return {code, out.str(), err.str()};
}

// Outside JSON and quotes, whitespace separates words. A JSON object or array stays one word,
// verbatim, even with brackets or quotes inside its strings. A quoted word loses its quotes and
// escapes, also after name=. Extra spaces are dropped, and "" gives an empty word.
TEST(ReferenceHostScript, WordsKeepJsonAndQuotedText) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"send cmd {\"data\":{\"a\":\"b c\"}} 7",
         {"send", "cmd", "{\"data\":{\"a\":\"b c\"}}", "7"}},
        // Brackets and quotes inside JSON strings do not end the word.
        {R"(send x {"data":{"t":"} ] \" {"}})", {"send", "x", R"({"data":{"t":"} ] \" {"}})"}},
        {R"(send x [1, "two words", {"k":[]}])", {"send", "x", R"([1, "two words", {"k":[]}])"}},
        {R"(note "say \"hi\" \\ there")", {"note", R"(say "hi" \ there)"}},
        {R"(bar_info name="My bar" tool_name='a "b"')",
         {"bar_info", "name=My bar", R"(tool_name=a "b")"}},
        {"  tick   5  ", {"tick", "5"}},
        {"send cmd \"\" 3", {"send", "cmd", "", "3"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        // The error goes into the failure message, so an unexpected refusal shows why.
        EXPECT_TRUE(reference_host::SplitWords(c.line, &words, &error)) << c.line << ": " << error;
        EXPECT_EQ(words, c.words) << c.line;
    }
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"send x {\"data\":1", "no closing bracket for the { at column 8"},
        {"note \"open", "no closing \" for the one at column 6"},
        {"note 'open", "no closing ' for the one at column 6"},
    };
    // Each error names the column of the opener that was never closed, counting from 1. In send x
    // {"data":1 the { is character 8, and in note "open the quote is character 6.
    for (const auto& c : bad) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(reference_host::SplitWords(c.line, &words, &error)) << c.line;
        EXPECT_EQ(error, c.error);
    }
}

// The text splits at ';' and at newlines, but only outside quotes and JSON. The piece after a ';'
// keeps its leading space. An unclosed bracket keeps the rest as one line, so SplitWords later
// reports it with its column.
TEST(ReferenceHostScript, InlineScriptSplitsOnlyBetweenCommands) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"version; tick 5\nrelease", {"version", " tick 5", "release"}},
        {R"(send a {"data":"x; y"}; release)", {R"(send a {"data":"x; y"})", " release"}},
        {R"(note "a; b"; note 'c; d')", {R"(note "a; b")", R"( note 'c; d')"}},
        {"send a {\"data\":1;", {"send a {\"data\":1;"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reference_host::SplitScriptLines(c.text), c.lines) << c.text;
}

// Both record files exist before the Conversation is made, so they count as earlier runs and the
// first poll prints nothing. In the reused file only lines appended afterwards show. In file 333
// the complete line shows, while the half-written one waits for its newline and appears on the
// next poll.
TEST(ReferenceHostConversation, ShowsOnlyThisRunsChildRecords) {
    TempFolder folder("records");
    const fs::path old_child = folder.path() / "DuzedEreze.111.record";
    const fs::path reused = folder.path() / "DuzedEreze.222.record";
    Append(old_child, R"({"event":"sent","cmd":"earlier_run","body":""})"
                      "\n");
    Append(reused, R"({"event":"exit","code":9})"
                   "\n");

    std::vector<std::string> printed;
    Conversation conversation(folder.path(),
                              [&](const std::string& line) { printed.push_back(line); });
    conversation.PollChildren();
    EXPECT_TRUE(printed.empty());

    // A child of this run that got an earlier child's id appends to its
    // file; a new one starts its own; a line still being written waits.
    Append(reused, R"({"event":"start","pid":222})"
                   "\n");
    Append(folder.path() / "DuzedEreze.333.record",
           R"({"event":"recv","cmd":"sys_key_info_set","body":"{}"})"
           "\n"
           R"({"event":"sent",)");
    conversation.PollChildren();
    EXPECT_EQ(printed, (std::vector<std::string>{"child  : child started, pid 222",
                                                 "plugin -> child  : sys_key_info_set {}"}));
    Append(folder.path() / "DuzedEreze.333.record", R"("cmd":"sys_pa_reply_from","body":""})"
                                                    "\n");
    conversation.PollChildren();
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[2], "child  -> plugin : sys_pa_reply_from");

    // The diagram leaves out earlier runs' lines too, and draws child-to-plugin messages as C->>P.
    const std::string diagram = conversation.Mermaid();
    EXPECT_EQ(diagram.find("earlier_run"), std::string::npos) << diagram;
    EXPECT_EQ(diagram.find("code 9"), std::string::npos) << diagram;
    EXPECT_NE(diagram.find("C->>P: sys_pa_reply_from"), std::string::npos) << diagram;
}

// Every case must end with a usage or unusable code and name its problem on the error stream. It
// must never say "cannot load", which would mean the load was reached, and must print nothing on
// the output stream. Usage errors also point to --help. A --mermaid file whose folder is missing
// is refused, and so is a script file that cannot be opened; the latter gives kExitUnusable, not a
// usage error.
TEST(ReferenceHostCommandLine, BadArgumentsAreRefusedBeforeAnythingIsLoaded) {
    TempFolder folder("args");
    // No plugin at this path: reaching the load would say "cannot load".
    const std::string plugin = folder.utf8("no_plugin_here");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"--bogus"}, reference_host::kExitUsage, "not expected: --bogus"},
        {{"--plugin"}, reference_host::kExitUsage, "--plugin: 1 required PATH missing"},
        {{"--plugin", plugin, "-c", "version", "script.txt"},
         reference_host::kExitUsage,
         "-c excludes SCRIPT_FILE"},
        {{"--plugin", plugin, "a.txt", "b.txt"}, reference_host::kExitUsage, "not expected: b.txt"},
        {{"--plugin", plugin, "--mermaid", folder.utf8("missing/relay.mmd"), "-c", "version"},
         reference_host::kExitUsage,
         "--mermaid: no folder"},
        {{"--plugin", plugin, folder.utf8("missing.host")},
         reference_host::kExitUnusable,
         "cannot open"},
    };
    for (const auto& c : cases) {
        const HostRun run = Host(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("cannot load"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        if (c.code == reference_host::kExitUsage) {
            EXPECT_NE(run.err.find("Try 'reference_host --help'."), std::string::npos);
        }
    }
    // --help and --version succeed and print on the output stream. --version prints exactly the
    // name, VIVUDO_VERSION and a newline.
    const HostRun help = Host({"--help"});
    EXPECT_EQ(help.code, reference_host::kExitOk);
    EXPECT_NE(help.out.find("Usage: reference_host"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos) << help.out;
    const HostRun version = Host({"--version"});
    EXPECT_EQ(version.code, reference_host::kExitOk);
    EXPECT_EQ(version.out, "reference_host " VIVUDO_VERSION "\n");
}

// The real module and child staged in a folder of the test's own.
class ReferenceHostRun : public ::testing::Test {
  protected:
    // Copies the built plugin and the child executable from the running executable's folder into
    // this test's own folder, so a run uses that folder and a test can plant files there first.
    ReferenceHostRun() : folder_("run") {
        const fs::path build(platform::Utf8ToUtf16(reference_host::ExecutableFolder()));
        fs::copy_file(build / reference_host::PluginFileName(),
                      folder_.path() / reference_host::PluginFileName());
        fs::copy_file(build / "DuzedEreze.exe", folder_.path() / "DuzedEreze.exe");
    }
    // The destructor body runs before members are destroyed, so the children have ended before
    // folder_ removes their files.
    ~ReferenceHostRun() override { EndChildren(); }

    std::string plugin() const { return folder_.utf8(reference_host::PluginFileName()); }

    // Runs the host and notes the children its conversation shows started.
    HostRun Run(const std::vector<std::string>& args, const std::string& input = "") {
        HostRun run = Host(args, input);
        static const std::string kStarted = "child started, pid ";
        // stoul reads the digits after each "child started, pid " and stops at the first
        // non-digit. For example, "child  : child started, pid 222" gives 222. The search resumes
        // one character past the last match.
        for (size_t at = run.out.find(kStarted); at != std::string::npos;
             at = run.out.find(kStarted, at + 1)) {
            children_.push_back(
                static_cast<uint32_t>(std::stoul(run.out.substr(at + kStarted.size()))));
        }
        return run;
    }

    // Released, the plugin has told its children to go: waits for them.
    void EndChildren() {
        for (const uint32_t pid : children_) {
            platform::Process process;
            // A child that cannot be opened is already gone, so there is nothing to wait for.
            if (platform::Process::Open(pid, process) != 0) continue;
            // A non-zero Wait result counts as not ended within 20 s. The child is then terminated
            // and briefly waited for, so it does not outlive the test.
            if (process.Wait(20000) != 0) {
                ADD_FAILURE() << "child " << pid << " did not end";
                process.Terminate(9);
                process.Wait(5000);
            }
        }
    }

    std::vector<uint32_t> children_;
    TempFolder folder_;
};

// A record from an "earlier run" is planted first; it must show neither in the output nor in the
// diagram. The script's JSON body contains ';', escaped quotes and braces, and must reach the
// child unchanged. zone_change gets a non-number, so the run ends with kExitCommandFailed, but the
// release after it still runs.
TEST_F(ReferenceHostRun, JsonBodyReachesTheChildAndEarlierRunsStayHidden) {
    Append(folder_.path() / "DuzedEreze.1.record",
           R"({"event":"recv","cmd":"earlier_run_cmd","body":"{}"})"
           "\n");
    const std::string mermaid = folder_.utf8("relay.mmd");
    const HostRun run =
        Run({"--plugin", plugin(), "--mermaid", mermaid, "-c",
             R"(child_script -; init2 account=10001 login=p1 game_path=/games/g; run 3000 20; )"
             R"(send my_cmd {"data":{"text":"a; b \"c\" {d}"}} 7; run 1500 20; )"
             R"(zone_change twelve; release; run 300 20)"});
    EXPECT_EQ(run.code, reference_host::kExitCommandFailed) << run.err;
    EXPECT_NE(run.out.find(R"(plugin -> child  : my_cmd {"data":{"text":"a; b \"c\" {d}"}})"),
              std::string::npos)
        << run.out;
    // A bad number is said plainly, and the other commands still ran.
    EXPECT_NE(run.err.find("zone_change: argument 1 must be a number, not 'twelve'"),
              std::string::npos)
        << run.err;
    // The message for the bad number is the host's own; std::stoll's exception text must not leak
    // into it.
    EXPECT_EQ(run.err.find("stoll"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("release -> true"), std::string::npos) << run.out;
    std::ifstream diagram(folder_.path() / "relay.mmd");
    // Reads the whole diagram file into one string.
    const std::string text((std::istreambuf_iterator<char>(diagram)), {});
    EXPECT_NE(text.find("P->>C: my_cmd"), std::string::npos) << text;
    EXPECT_EQ(run.out.find("earlier_run_cmd"), std::string::npos) << run.out;
    EXPECT_EQ(text.find("earlier_run_cmd"), std::string::npos) << text;
}

TEST_F(ReferenceHostRun, SaysWhenItReadsStandardInput) {
    // With --quiet and neither -c nor a script file, commands come from the input stream. The host
    // says so on the error stream, and each call's result shows as name() -> value.
    const HostRun run = Run({"--plugin", plugin(), "--quiet"}, "version\nlast_error\n");
    EXPECT_EQ(run.code, reference_host::kExitOk) << run.err;
    EXPECT_NE(run.err.find("reading commands from standard input"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("get_version() -> 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("last_error() -> 0"), std::string::npos) << run.out;
}

}  // namespace
