// A host that frees the real module, with and without release, and a host
// whose log disk is full. Each host is a process of its own
// (plugin_unload_host): the module can be loaded only once into a process,
// and a host that faults must not take the test with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Common/platform/process.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "tests/log/log_test_support.h"
#include "tools/reference_host/plugin_loader.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHostTimeoutMs = 90000;

bool WindowsBuild() {
    return fs::path(reference_host::PluginFileName()).extension() == ".dll";
}

fs::path BinFolder() {
    return fs::path(platform::Utf8ToUtf16(reference_host::ExecutableFolder()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The module and the child in a folder of this test's own, as a client
// installs them. The child's script makes it speak once it is connected,
// then end a second later: the pipe breaks under the plugin's read thread,
// which so runs module code after the host's free.
// Children recorded there are ended by their pid, and the folder removed.
class InstallFolder {
  public:
    explicit InstallFolder(const std::string& name) {
        path_ = BinFolder() / (name + "_" + std::to_string(platform::CurrentProcessId()));
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        fs::create_directories(path_);
        const std::string module = reference_host::PluginFileName();
        fs::copy_file(BinFolder() / module, path_ / module);
        fs::copy_file(BinFolder() / "DuzedEreze.exe", path_ / "DuzedEreze.exe");
        std::ofstream(path_ / "DuzedEreze.script") << "send unload_probe\nwait never_sent 1000\n";
    }
    ~InstallFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(path_, ignored)) {
            // DuzedEreze.<pid>.record
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".record") continue;
            const size_t first = name.find('.'), last = name.rfind('.');
            platform::Process child;
            if (first == last ||
                platform::Process::Open(
                    static_cast<uint32_t>(std::stoul(name.substr(first + 1, last - first - 1))),
                    child) != 0)
                continue;
            child.Terminate(9);
            child.Wait(10000);
        }
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path module() const { return path_ / reference_host::PluginFileName(); }

  private:
    fs::path path_;
};

struct HostRun {
    uint32_t exit_code = 0xFFFFFFFF;
    std::map<std::string, uint32_t> result;  // free_ms, loaded_after
};

// Appended piece by piece: GCC 12 at -O3 misreads the one-expression form
// as an overlapping copy (-Wrestrict).
std::u16string Quoted(const std::string& text) {
    std::u16string quoted(1, u'"');
    quoted += platform::Utf8ToUtf16(text);
    quoted += u'"';
    return quoted;
}

// Runs `application` with `arguments`, waits for it, reads `result_file`.
HostRun RunProgram(const std::string& application, const std::vector<std::string>& arguments,
                   const fs::path& result_file) {
    HostRun run;
    std::u16string command_line = Quoted(application);
    for (const auto& argument : arguments) {
        command_line += u' ';
        command_line += Quoted(argument);
    }
    platform::Process host;
    const uint32_t created =
        platform::Process::Create(platform::Utf8ToUtf16(application), command_line, host);
    EXPECT_EQ(created, 0u) << application;
    if (created != 0) return run;
    if (host.Wait(kHostTimeoutMs) != 0) {
        ADD_FAILURE() << "the host did not end";
        host.Terminate(9);
        host.Wait(10000);
    }
    host.GetExitCode(run.exit_code);
    std::ifstream in(result_file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            run.result[line.substr(0, equals)] =
                static_cast<uint32_t>(std::stoul(line.substr(equals + 1)));
    }
    return run;
}

std::string HostProgram() {
    return Utf8(BinFolder() / (WindowsBuild() ? "plugin_unload_host.exe" : "plugin_unload_host"));
}

HostRun RunHost(const InstallFolder& folder, const std::string& mode) {
    const fs::path result = folder.path() / "host.result";
    return RunProgram(HostProgram(), {Utf8(folder.module()), mode, Utf8(result)}, result);
}

// A host frees the module (after `mode`'s steps): the free returns within
// 200 ms, and the host runs on for 5 s without a fault (exit code 0).
void ExpectFreeAtOnceAndNoFault(const std::string& mode, bool loaded_after) {
    InstallFolder folder("plugin_unload_" + mode);
    const HostRun run = RunHost(folder, mode);
    EXPECT_EQ(run.exit_code, 0u);
    ASSERT_EQ(run.result.count("free_ms"), 1u);
    EXPECT_LT(run.result.at("free_ms"), 200u);
    EXPECT_EQ(run.result.at("loaded_after"), loaded_after ? 1u : 0u);
}

TEST(PluginUnload, FreeWithoutReleaseReturnsAtOnceAndTheHostRunsOn) {
    // Its threads still run: the module keeps itself loaded.
    ExpectFreeAtOnceAndNoFault("norelease", /*loaded_after=*/true);
}

TEST(PluginUnload, FreeAfterReleaseUnloadsTheModule) {
    ExpectFreeAtOnceAndNoFault("release", /*loaded_after=*/false);
}

// The module's log folder is a 1 MiB file system of the host's own (a
// private mount namespace): the 3 MiB memory log cannot have its blocks.
TEST(PluginUnload, FullLogDiskLeavesTheHostUnharmed) {
    if (WindowsBuild()) GTEST_SKIP() << "a small file system needs a Linux mount namespace";
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    InstallFolder folder("plugin_unload_fulldisk");
    const fs::path log = folder.path() / "log";
    fs::create_directories(log);
    const fs::path result = folder.path() / "host.result";
    const std::string script = "mount -t tmpfs -o size=1m tmpfs " + Utf8(log) + " && exec " +
                               HostProgram() + " " + Utf8(folder.module()) + " logonly " +
                               Utf8(result);
    {
        // Whether this machine lets us have a mount namespace at all.
        const HostRun probe = RunProgram("/usr/bin/unshare", {"-rm", "true"}, fs::path());
        if (probe.exit_code != 0) GTEST_SKIP() << "unshare -rm is not permitted here";
    }
    const HostRun run = RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", script}, result);
    // 0, not a fault (SIGBUS) inside create_game_plugin.
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.result.count("free_ms"), 1u);

    // The log file itself fitted, and says why there is no memory log.
    bool error_line = false;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().extension() != ".log") continue;
        for (const auto& line : log_test::ParseLines(log_test::DecodeFile(entry.path()).text)) {
            if (line.level == "ERROR" && line.text.rfind("[logger] memory log ", 0) == 0 &&
                line.text.find("unavailable, error:112; going on without it") != std::string::npos)
                error_line = true;
        }
    }
    EXPECT_TRUE(error_line);
}

}  // namespace
