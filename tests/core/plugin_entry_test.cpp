/*
 * Tests the plugin entry points get_instance_by_id and get_last_error, with this test executable
 * posing as the plugin module. The fixture saves the current module handle, clears the public info
 * manager, and points the module handle at the executable. After each fixture test it restores the
 * handle and clears the manager again, so every fixture test starts with no cached folder path. A
 * CapturingLogger made inside each test records logger starts, level settings and log lines. The
 * tests compare those records with the settings the entry passes and the trace line it writes.
 */
#include "src/plugin_entry.h"

#include <gtest/gtest.h>

#include "Common/platform/module_path.h"
#include "src/public_info_mgr.h"
#include "tests/support/capturing_logger.h"

namespace zevu_zadi {
namespace {

using testing_support::CapturingLogger;

// Empty function kept only for its address; ModuleOfAddress turns that address into the module
// holding this code, which is the test executable.
void AnchorOfThisBinary() {}

// This test binary stands in for the module: the module handle is the one of
// the executable, as the module entry would have stored it.
class PluginEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything changes, so TearDown can put back whatever handle was set before
        // this test.
        saved_ = platform::ThisModule();
        // Cleared before the handle changes, so no folder path cached by an earlier test survives
        // into this one.
        public_info_mgr::ResetForTesting();
        platform::SetThisModule(
            platform::ModuleOfAddress(reinterpret_cast<const void*>(&AnchorOfThisBinary)));
    }
    void TearDown() override {
        platform::SetThisModule(saved_);
        public_info_mgr::ResetForTesting();
    }
    platform::ModuleHandle saved_ = nullptr;
};

TEST_F(PluginEntryTest, StartsTheLoggerWithTheEntrySettingsThenTraces) {
    CapturingLogger logger;
    // Called while the CapturingLogger exists, so the logger start and the trace line it causes
    // land in that logger's records.
    auto* plugin = get_instance_by_id();
    ASSERT_NE(plugin, nullptr);

    const auto inits = logger.inits();
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_TRUE(inits[0].timestamp_in_file_name);
    EXPECT_EQ(inits[0].module_log_name, std::u16string(u"vivudo_raz"));
    EXPECT_FALSE(inits[0].log_folder.has_value());
    EXPECT_FALSE(inits[0].file_name_prefix.has_value());
    EXPECT_FALSE(inits[0].synchronous);
    EXPECT_TRUE(inits[0].protect);
    EXPECT_TRUE(inits[0].memory_log);
    // This budget and this age are the kLimit and the 336 hours the cleanup tests use.
    EXPECT_EQ(inits[0].max_total_bytes, 52428800u);
    EXPECT_EQ(inits[0].max_age_hours, 336);
    EXPECT_EQ(logger.set_levels(), std::vector<int32_t>{1});
    // The run of spaces is part of the expected text. Both flags read 1 when the logger start and
    // the object creation succeed.
    EXPECT_EQ(logger.Texts(base::kLevelTrace),
              std::vector<std::string>{
                  "get_instance_by_id: log_success:1,             instance_success:1"});
}

TEST_F(PluginEntryTest, SecondCallReturnsTheSameObjectAndTracesAgain) {
    CapturingLogger logger;
    auto* first = get_instance_by_id();
    auto* second = get_instance_by_id();
    EXPECT_EQ(first, second);
    // The object is made once, but each call writes its own trace line, so two calls give two
    // lines.
    EXPECT_EQ(logger.Texts(base::kLevelTrace).size(), 2u);
}

TEST_F(PluginEntryTest, LoggerFailureStillReturnsTheObjectWithoutLogging) {
    // init_result false makes the logger start fail. The entry then skips SetLevel and every log
    // line, yet it still hands back the object.
    CapturingLogger logger(/*enabled_from=*/0, /*init_result=*/false);
    EXPECT_NE(get_instance_by_id(), nullptr);
    EXPECT_TRUE(logger.set_levels().empty());
    EXPECT_TRUE(logger.records().empty());
}

TEST_F(PluginEntryTest, UnknownModuleFolderReturnsNullAndStartsNothing) {
    CapturingLogger logger;
    platform::SetThisModule(nullptr);
    EXPECT_EQ(get_instance_by_id(), nullptr);
    // A failed folder lookup is not remembered: the second call tries again and fails the same
    // way.
    EXPECT_EQ(get_instance_by_id(), nullptr);  // tried again, fails again
    EXPECT_TRUE(logger.inits().empty());
    EXPECT_TRUE(logger.records().empty());
    EXPECT_TRUE(public_info_mgr::instance().module_folder_path().empty());
}

TEST_F(PluginEntryTest, ModuleFolderKeepsItsTrailingSeparator) {
    ASSERT_TRUE(public_info_mgr::init_module_folder_path());
    const std::u16string folder = public_info_mgr::instance().module_folder_path();
    const std::u16string file = platform::ModuleFilePath(platform::ThisModule());
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.back() == u'\\' || folder.back() == u'/');
    // The folder is a prefix of the module file's path, and the rest holds no separator. So the
    // folder is the file's own directory, not a higher one.
    EXPECT_EQ(file.compare(0, folder.size(), folder), 0);
    EXPECT_EQ(file.find_first_of(u"\\/", folder.size()), std::u16string::npos);
}

// A plain test without the fixture, so the module handle is left as it is. get_last_error answers
// 0 without starting the logger.
TEST(LastError, IsZeroAndCreatesTheObjectWithoutTheLogger) {
    CapturingLogger logger;
    EXPECT_EQ(get_last_error(), 0u);
    EXPECT_TRUE(logger.inits().empty());
}

}  // namespace
}  // namespace zevu_zadi
