// A host that frees the plugin module, run by plugin_unload_test in a
// process of its own (a module that really unloads cannot be loaded twice
// into one process, and a host that faults must not take the test with it).
//
//   plugin_unload_host MODULE MODE RESULT
//
// MODE "release": Init2, wait until the child speaks, release, free.
//      "norelease": the same without release.
//      "logonly": create_game_plugin, a few host events, release, free; the
//      module's log files are then copied beside RESULT.
// Then it measures the free, asks whether the module is still loaded, and
// keeps running for 5 s. RESULT gets "free_ms=N" and "loaded_after=0|1";
// the exit code is 0 unless a step failed (2: load, 3: Init2, 4: child).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/platform/dynamic_library.h"
#include "Common/platform/tick_count.h"
#include "include/zadi_plugin/game_plugin.h"
#include "tests/support/wait_until.h"
#include "tools/reference_host/recording_host.h"

// The plugin's singleton is never freed by design; once its module is
// unloaded nothing points to it any more, which is no leak of this host.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kHostRunsOnMs = 5000;
constexpr uint32_t kChildTimeoutMs = 30000;

bool WaitForTheChild(zevu_zadi::zadi_plugin::v1::IGame_plugin* plugin,
                     const reference_host::RecordingHost& host) {
    double now = 10000.0;
    return testing_support::WaitUntil(
        [&] {
            plugin->tick(now += 50.0);
            return host.Count("on_child_command") != 0;
        },
        kChildTimeoutMs, 5);
}

void CopyLogFiles(const fs::path& module, const fs::path& target) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(module.parent_path() / "log", ignored)) {
        if (entry.path().extension() == ".log")
            fs::copy_file(entry.path(), target / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ignored);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: plugin_unload_host MODULE release|norelease|logonly RESULT\n");
        return 1;
    }
    const std::string module = argv[1];
    const std::string mode = argv[2];
    const fs::path result = argv[3];

    platform::DynamicLibrary library;
    std::string error;
    if (!library.Load(module, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const auto create =
        reinterpret_cast<create_game_plugin_fn>(library.Symbol("create_game_plugin"));
    auto* plugin = create != nullptr ? create() : nullptr;
    if (plugin == nullptr) return 2;
    reference_host::RecordingHost host;
    if (mode == "logonly") {
        for (int env = 0; env < 4; ++env) plugin->notify_env(env);
    } else {
        if (!plugin->Init2("10001", 2, "player one", 7, "zone seven", "C:\\Games\\game.exe", false,
                           &host))
            return 3;
        if (!WaitForTheChild(plugin, host)) return 4;
    }
    if (mode != "norelease") plugin->release();

    const uint32_t start = platform::TickCount();
    library.Unload();
    const uint32_t free_ms = platform::TickCount() - start;
    const bool loaded_after = platform::DynamicLibrary::IsLoaded(module);
    if (mode == "logonly") CopyLogFiles(fs::path(module), result.parent_path());

    // The host goes on; threads of a module unmapped under them would fault
    // now. This run of real time is the case (nothing to wait for).
    platform::SleepMs(kHostRunsOnMs);
    std::ofstream(result) << "free_ms=" << free_ms << "\nloaded_after=" << (loaded_after ? 1 : 0)
                          << "\n";
    return 0;
}
