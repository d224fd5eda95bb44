// The real module with a log folder it cannot use: "log" is a file, holds
// thousands of expired files, or may not be written. The relay goes on
// either way, and no log file appears anywhere but in "log".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/relay_e2e/plugin_sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PluginSandbox;

constexpr char kScript[] = "send sys_start_game {}\nsend game_custom_event {\"data\":{\"k\":1}}\n";

// Log files of the module's whose names say where they come from.
int ModuleLogFilesIn(const fs::path& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        count += entry.path().filename().string().rfind("viriz.vivudo_raz", 0) == 0;
    return count;
}

// Handshake, a child command to the host and a host command to the child.
void ExpectRelaying(PluginSandbox& box) {
    ASSERT_NE(box.plugin(), nullptr);
    ASSERT_TRUE(box.Init());
    auto& host = box.host();
    ASSERT_TRUE(box.TickUntil([&] { return host.Count("on_child_command") == 1; }));
    EXPECT_EQ(host.Count("on_start_game"), 1u);
    EXPECT_EQ(host.Last("on_child_command").body, R"({"data":{"k":1}})");
    const auto children = box.Children();
    ASSERT_FALSE(children.empty());
    const uint32_t pid = children.front();
    ASSERT_TRUE(box.plugin()->SendCmdToPlugin("host_cmd", "{}", 2, 5));
    EXPECT_TRUE(box.TickUntil([&] {
        for (const auto& cmd : box.ReceivedCommands(pid))
            if (cmd == "host_cmd") return true;
        return false;
    }));
}

TEST(HostileLogFolder, LogIsAFile) {
    PluginSandbox box(kScript, false, [](const fs::path& folder) {
        std::ofstream(folder / "log", std::ios::binary) << "not a folder";
    });
    ExpectRelaying(box);
    EXPECT_TRUE(fs::is_regular_file(box.folder() / "log"));
    EXPECT_EQ(fs::file_size(box.folder() / "log"), 12u);
    EXPECT_EQ(ModuleLogFilesIn(box.folder()), 0);
    EXPECT_EQ(ModuleLogFilesIn(fs::current_path()), 0);
}

TEST(HostileLogFolder, LogHoldsTenThousandExpiredFiles) {
    constexpr int kExpired = 10000;
    PluginSandbox box(kScript, false, [](const fs::path& folder) {
        const fs::path log = folder / "log";
        fs::create_directories(log);
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(400);
        for (int i = 0; i < kExpired; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "viriz.vivudo_raz.20200101-%06d-000.log", i);
            const fs::path path = log / name;
            std::ofstream(path, std::ios::binary) << "old";
            fs::last_write_time(path, old);
        }
    });
    ExpectRelaying(box);
    // The pool removes them all; the running file and the memory log stay.
    EXPECT_TRUE(box.TickUntil([&] { return ModuleLogFilesIn(box.folder() / "log") == 2; }));
    EXPECT_EQ(ModuleLogFilesIn(fs::current_path()), 0);
}

TEST(HostileLogFolder, LogMayNotBeWritten) {
    // With "memlog" there already, as after an earlier start.
    fs::path locked;
    PluginSandbox box(kScript, false, [&locked](const fs::path& folder) {
        locked = folder / "log";
        fs::create_directories(locked / "memlog");
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    });
    // Given back before the sandbox removes its folder.
    struct Unlock {
        fs::path folder;
        ~Unlock() {
            std::error_code ignored;
            fs::permissions(folder, fs::perms::owner_all, ignored);
        }
    } unlock{locked};
    {
        const fs::path probe = locked / "probe";
        std::ofstream(probe, std::ios::binary) << "x";
        std::error_code ec;
        if (fs::exists(probe, ec)) {
            fs::remove(probe, ec);
            GTEST_SKIP() << "this user may write a folder without write permission";
        }
    }
    ExpectRelaying(box);
    EXPECT_EQ(ModuleLogFilesIn(locked), 0);
    EXPECT_EQ(ModuleLogFilesIn(box.folder()), 0);
    EXPECT_EQ(ModuleLogFilesIn(fs::current_path()), 0);
}

}  // namespace
