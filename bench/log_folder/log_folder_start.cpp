// log_folder_start SCENARIO [COUNT]
//
// Copies the plugin module into a fresh folder, fills "log" beside it, then
// loads the module and times create_game_plugin (which starts the logger)
// and, separately, the cleanup of the log folder on the module's pool.
// One scenario per process: the module keeps its state for the process.
//   empty        "log" does not exist yet
//   expired      COUNT log files 400 hours old (all deleted by the cleanup)
//   kept         COUNT log files an hour old, 10 bytes each (all kept)
//   undeletable  COUNT expired names that are folders (none can be deleted)
//   file         "log" is a file
// Prints one line of figures; the folder is removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "Common/platform/process_info.h"
#include "tools/reference_host/plugin_loader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int ModuleLogFiles(const fs::path& log) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(log, ec))
        count += entry.path().filename().string().rfind("viriz.vivudo_raz.", 0) == 0;
    return count;
}

bool Fill(const std::string& scenario, int count, const fs::path& log) {
    if (scenario == "empty") return true;
    if (scenario == "file") {
        std::ofstream(log, std::ios::binary) << "not a folder";
        return true;
    }
    std::chrono::hours age;
    if (scenario == "expired" || scenario == "undeletable") {
        age = std::chrono::hours(400);
    } else if (scenario == "kept") {
        age = std::chrono::hours(1);
    } else {
        return false;
    }
    fs::create_directories(log);
    const auto written = fs::file_time_type::clock::now() - age;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "viriz.vivudo_raz.20200101-%06d-000.log", i);
        const fs::path path = log / name;
        if (scenario == "undeletable") {
            fs::create_directories(path / "inside");
        } else {
            std::ofstream(path, std::ios::binary) << "old log 10";
        }
        fs::last_write_time(path, written);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: log_folder_start empty|expired|kept|undeletable|file [COUNT]\n");
        return 2;
    }
    const std::string scenario = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const fs::path bin(reference_host::ExecutableFolder());
    const fs::path home = fs::temp_directory_path() /
                          ("log_folder_start_" + std::to_string(platform::CurrentProcessId()));
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home);
    const char* module_name = reference_host::PluginFileName();
    fs::copy_file(bin / module_name, home / module_name);
    const fs::path log = home / "log";
    const auto fill_start = Clock::now();
    if (!Fill(scenario, count, log)) {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    const double fill_ms = MsSince(fill_start);

    reference_host::PluginLoader loader;
    std::string error;
    const auto load_start = Clock::now();
    if (!loader.Load((home / module_name).string(), &error)) {
        std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
        return 1;
    }
    const double load_ms = MsSince(load_start);
    const auto create_start = Clock::now();
    auto* plugin = loader.create_game_plugin();
    const double create_ms = MsSince(create_start);
    if (plugin == nullptr) {
        std::fprintf(stderr, "create_game_plugin returned null\n");
        return 1;
    }

    // The cleanup's end, as far as it shows: the expired files are gone
    // (other scenarios have nothing to wait for).
    double cleanup_ms = 0;
    if (scenario == "expired") {
        const auto cleanup_start = Clock::now();
        while (ModuleLogFiles(log) > 2 && MsSince(cleanup_start) < 120000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cleanup_ms = MsSince(create_start);
    }
    const int left = fs::is_directory(log) ? ModuleLogFiles(log) : -1;
    std::printf(
        "scenario=%s files=%d fill_ms=%.0f load_ms=%.2f create_game_plugin_ms=%.2f "
        "cleanup_done_ms=%.0f module_log_files_left=%d\n",
        scenario.c_str(), scenario == "empty" || scenario == "file" ? 0 : count, fill_ms, load_ms,
        create_ms, cleanup_ms, left);
    plugin->release();
    loader.KeepLoaded();
    fs::remove_all(home, ec);
    return 0;
}
