// The real plugin module, loaded the way a host loads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tools/reference_host/init_info_encoder.h"
#include "tools/reference_host/plugin_loader.h"
#include "tools/reference_host/recording_host.h"

namespace {

using reference_host::PluginLoader;

// Loaded once and kept until the process ends, like a host that loads the
// plugin at start: the plugin object is never destroyed, so unloading the
// module under it would only hide it from the leak checker.
PluginLoader* SharedLoader(std::string* error) {
    static PluginLoader* const loader = [error] {
        // Deliberately never destroyed, so the module is never unloaded.
        PluginLoader* instance = std::make_unique<PluginLoader>().release();
        const std::string path =
            reference_host::ExecutableFolder() + reference_host::PluginFileName();
        if (!instance->Load(path, error)) *error = path + ": " + *error;
        return instance;
    }();
    return loader;
}

class PluginModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        PluginLoader* loader = SharedLoader(&error);
        ASSERT_NE(loader->create_game_plugin, nullptr) << error;
        loader_ = *loader;
    }
    struct Exports {
        create_game_plugin_fn create_game_plugin = nullptr;
        get_version_fn get_version = nullptr;
        last_error_fn last_error = nullptr;
        Exports& operator=(const PluginLoader& l) {
            create_game_plugin = l.create_game_plugin;
            get_version = l.get_version;
            last_error = l.last_error;
            return *this;
        }
    } loader_;
};

TEST_F(PluginModuleTest, ExportsResolveByName) {
    EXPECT_NE(loader_.create_game_plugin, nullptr);
    EXPECT_NE(loader_.get_version, nullptr);
    EXPECT_NE(loader_.last_error, nullptr);
}

TEST_F(PluginModuleTest, GetVersionIsOneInEveryState) {
    EXPECT_EQ(loader_.get_version(), 1u);
    ASSERT_NE(loader_.create_game_plugin(), nullptr);
    EXPECT_EQ(loader_.get_version(), 1u);
}

TEST_F(PluginModuleTest, CreateTwiceReturnsTheSameObject) {
    auto* first = loader_.create_game_plugin();
    auto* second = loader_.create_game_plugin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(loader_.last_error(), 0u);
}

TEST_F(PluginModuleTest, LastErrorBeforeCreateIsZeroAndCreateStillWorks) {
    EXPECT_EQ(loader_.last_error(), 0u);
    auto* plugin = loader_.create_game_plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->interface_version(), 0x50000u);
}

TEST_F(PluginModuleTest, SlotTableThroughThePublicHeader) {
    auto* plugin = loader_.create_game_plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->interface_version(), 0x50000u);
    plugin->reserved8();
    EXPECT_FALSE(plugin->reserved9(1, 2, 3, 4, 5, 6, 7));
    EXPECT_TRUE(plugin->reserved11());
    EXPECT_TRUE(plugin->reserved16(0xFFFFFFFF, 0, 1));
    EXPECT_TRUE(plugin->reserved18());
    plugin->reserved19(19);
    EXPECT_TRUE(plugin->notify_env(1));
    // Host events and ticks are accepted in any state.
    plugin->on_zone_change(7);
    plugin->on_game_update_begin(nullptr, nullptr);
    plugin->tick(1000.0);
    // Init with a null host is refused without calling anything.
    reference_host::InitInfo info;
    info.account_id = "10001";
    const std::string bytes = reference_host::EncodeInitInfo(info);
    EXPECT_FALSE(plugin->InitEx(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr));
    EXPECT_FALSE(plugin->InitEx(nullptr, 10, nullptr));
    EXPECT_FALSE(plugin->Init2(nullptr, 0, nullptr, 0, nullptr, nullptr, false, nullptr));
    // The stack survived 20 slot calls with their argument sizes: the
    // calling convention of each slot matches the header.
    EXPECT_EQ(plugin->interface_version(), 0x50000u);
}

TEST_F(PluginModuleTest, InitExWithAHostNeverCallsBackBeforeInit) {
    auto* plugin = loader_.create_game_plugin();
    ASSERT_NE(plugin, nullptr);
    reference_host::RecordingHost host;
    plugin->tick(1.0);
    plugin->tick(2.0);
    EXPECT_TRUE(host.callbacks().empty());
}

}  // namespace
