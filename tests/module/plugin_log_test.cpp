// The real module writes its logs: create_game_plugin starts the logger
// with folder "log" beside the module (removing the expired logs there),
// and the log reader decodes what it wrote. The module is copied to a folder of this test's own, so
// its log folder is not shared with other tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "Common/log/mem_log.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "tests/log/log_test_support.h"
#include "tools/reference_host/plugin_loader.h"

namespace {

namespace fs = std::filesystem;
using reference_host::PluginLoader;

// A fresh copy of the module in "<bin>/plugin_log_test_<pid>/"; copies of
// earlier runs are removed first.
fs::path CopyModule() {
    const fs::path bin(platform::Utf8ToUtf16(reference_host::ExecutableFolder()));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(bin, ec)) {
        if (entry.path().filename().string().rfind("plugin_log_test_", 0) == 0)
            fs::remove_all(entry.path(), ec);
    }
    const fs::path home = bin / ("plugin_log_test_" + std::to_string(platform::CurrentProcessId()));
    fs::create_directories(home);
    fs::copy_file(bin / reference_host::PluginFileName(), home / reference_host::PluginFileName(),
                  fs::copy_options::overwrite_existing);
    return home;
}

TEST(PluginLog, CreateGamePluginWritesTheLogAndTheMemoryLogBesideTheModule) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    const fs::path home = CopyModule();
    // A log of the module's, 400 hours old: the module's start removes it.
    const fs::path expired = home / "log" / "viriz.vivudo_raz.20200101-000000-000.log";
    fs::create_directories(expired.parent_path());
    log_test::WriteBytes(expired, "expired");
    fs::last_write_time(expired, fs::file_time_type::clock::now() - std::chrono::hours(400));
    // Kept loaded until the process ends, as a host does (reachable from a
    // static, so the leak checker knows it is meant).
    static PluginLoader* const loader = std::make_unique<PluginLoader>().release();
    std::string error;
    const fs::path module = home / reference_host::PluginFileName();
    const std::u8string module_utf8 = module.u8string();
    ASSERT_TRUE(loader->Load(std::string(module_utf8.begin(), module_utf8.end()), &error)) << error;
    auto* plugin = loader->create_game_plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->notify_env(3));
    // The last entry's final bytes wait in the memory log's cipher for the
    // next entry: this one pushes the line above out whole.
    EXPECT_TRUE(plugin->notify_env(4));

    // The cleanup runs on the module's worker pool.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(expired) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists(expired));

    const fs::path log = home / "log";
    ASSERT_TRUE(fs::is_directory(log));
    EXPECT_TRUE(fs::is_directory(log / "memlog"));
    EXPECT_TRUE(fs::is_empty(log / "memlog"));
    const std::regex timestamped(R"(viriz\.vivudo_raz\.\d{8}-\d{6}-\d{3}\.log)");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(log)) {
        if (std::regex_match(entry.path().filename().string(), timestamped))
            files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);

    // The log file: protected, still open (no final marker yet), starting
    // with the start-up text.
    const auto file = log_test::DecodeFile(files[0]);
    EXPECT_TRUE(file.header_ok);
    EXPECT_TRUE(file.header.encrypt);
    EXPECT_TRUE(file.header.compress);
    EXPECT_EQ(file.header.key_index, 0);
    EXPECT_FALSE(file.final_marker);
    EXPECT_EQ(file.text.rfind("\xEF\xBB\xBFlog created at: ", 0), 0u) << file.text;

    // The memory log: every statement so far, on the calling thread.
    const fs::path memory = log / "viriz.vivudo_raz.log";
    ASSERT_TRUE(fs::exists(memory));
    EXPECT_EQ(fs::file_size(memory), base::MemLog::kFileSize);
    const auto ring = log_test::DecodeFile(memory, log_reader::FileKind::kMemoryLog);
    EXPECT_TRUE(ring.complete) << log_test::Problems(ring);
    EXPECT_TRUE(ring.header.encrypt);
    EXPECT_NE(ring.text.find("[TRACE][plugin_entry.cpp("), std::string::npos) << ring.text;
    EXPECT_NE(
        ring.text.find("]\tget_instance_by_id: log_success:1,             instance_success:1\n["),
        std::string::npos);
    EXPECT_NE(ring.text.find("]\t[CRevovoApp::notify_env = 3]\n["), std::string::npos);
}

}  // namespace
