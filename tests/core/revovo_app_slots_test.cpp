/*
 * Tests the CRevovoApp object returned by Instance: its reserved slots with fixed results, its
 * reach through base interface pointers, the pipe it serves, and Init2's refusal of null
 * arguments. The slot tests call through IGame_plugin_base and IGame_plugin pointers, because the
 * host calls by slot position and only those pointers show that the declared order binds. The pipe
 * test converts the pipe's UTF-16 name and full path to UTF-8 and compares them with the
 * revovo_wire constants of the public header. The Init2 test nulls one argument at a time and
 * checks that only the opening trace line is logged.
 */
#include <gtest/gtest.h>

#include "Common/platform/text_convert.h"
#include "Common/src/base_named_pipe_impl.h"
#include "include/zadi_plugin/revovo_app_head.h"
#include "src/revovo_app.h"
#include "src/revovo_app_pimpl.h"
#include "tests/support/capturing_logger.h"

namespace zevu_zadi::revovo_app {
namespace {

TEST(RevovoAppSlots, FixedResultsWhateverTheArguments) {
    CRevovoApp* app = CRevovoApp::Instance();
    EXPECT_EQ(app->interface_version(), 0x50000u);
    // 0, 1 and the largest uint32_t value cover zero, a small value and the top of the range. Each
    // slot's result must be the same for all three.
    for (uint32_t v : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(app->reserved9(v, v, v, v, v, v, v));
        EXPECT_TRUE(app->reserved16(v, v, v));
        app->reserved19(v);
    }
    app->reserved8();
    EXPECT_TRUE(app->reserved11());
    EXPECT_TRUE(app->reserved18());
    // Read again after all the slot calls: none of them changes the reported version.
    EXPECT_EQ(app->interface_version(), 0x50000u);
}

TEST(RevovoAppSlots, SlotOrderThroughThePublicInterface) {
    // The host calls by slot: check that the declared order is the binding
    // one by calling through the base interfaces.
    CRevovoApp* app = CRevovoApp::Instance();
    zadi_plugin::IGame_plugin_base* base = app;
    EXPECT_EQ(base->interface_version(), 0x50000u);
    IGame_plugin* plugin = app;
    // notify_env reports true for both 1 and 0.
    EXPECT_TRUE(plugin->notify_env(1));
    EXPECT_TRUE(plugin->notify_env(0));
}

// The child finds the plugin by the public header's path alone.
TEST(RevovoAppSlots, ServesThePipeThePublicHeaderNames) {
    CRevovoApp* app = CRevovoApp::Instance();
    const std::u16string name = app->state().pipe->GetPipeName();
    // The public constant is UTF-8 while the pipe object holds UTF-16, so the name is converted
    // before comparing.
    EXPECT_EQ(platform::Utf16ToUtf8(name), revovo_wire::kPipeName);
    // FullPipePath builds the path a client opens from the bare name, and that path must equal the
    // header's kPipePath exactly.
    EXPECT_EQ(platform::Utf16ToUtf8(base::BaseNamedPipeImpl::FullPipePath(name)),
              revovo_wire::kPipePath);
}

TEST(RevovoAppInit2, NullArgumentsAreRefusedWithOnlyTheTraceLine) {
    testing_support::CapturingLogger logger;
    CRevovoApp* app = CRevovoApp::Instance();
    // A host whose callbacks all do nothing. It only supplies a non-null host pointer, so that
    // each table row has exactly one null argument.
    struct NullHost : IPlugin_host_callback {
        void reserved_callback0() override {}
        void reserved_callback1() override {}
        void on_ready(IGame_plugin*) override {}
        void on_error(IGame_plugin*, int32_t, const char*) override {}
        void reserved_callback4() override {}
        void reserved_callback5() override {}
        void on_start_game(IGame_plugin*) override {}
        void on_switch_zone(IGame_plugin*, int32_t) override {}
        void reserved_callback8() override {}
        bool get_bar_info(NetbarInfo*) override { return false; }
        void on_child_command(IGame_plugin*, const char*, const void*, uint32_t,
                              uint32_t) override {}
    } host;
    // Each row nulls one of account, login, path or host and keeps the other three set.
    const struct {
        const char *account, *login, *path;
        IPlugin_host_callback* host;
    } table[] = {
        {nullptr, "l", "p", &host},
        {"a", nullptr, "p", &host},
        {"a", "l", nullptr, &host},
        {"a", "l", "p", nullptr},
    };
    for (const auto& row : table) {
        logger.Clear();
        // The zone, the numbers and the flag stay valid, so the single null argument is the only
        // cause of the refusal.
        EXPECT_FALSE(app->Init2(row.account, 1, row.login, 7, "zone", row.path, false, row.host));
        const auto records = logger.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, base::kLevelTrace);
        // rfind at 0 checks that the one record begins with this prefix. Init2 writes its trace
        // before refusing, even when arguments are null.
        EXPECT_EQ(records[0].text.rfind("[revovo_app][CRevovoApp::Init2]account_id=", 0), 0u);
    }
    logger.Clear();
    // Everything null at once still yields a single trace. As the expected text shows, each null
    // string is written as an empty field after its label.
    app->Init2(nullptr, 3, nullptr, 9, nullptr, nullptr, false, nullptr);
    ASSERT_EQ(logger.records().size(), 1u);
    const std::string trace = logger.records()[0].text;
    EXPECT_NE(trace.find("account_id=, login_type=3,login_id: Zone:9 Gamepath: host:"),
              std::string::npos)
        << trace;
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
