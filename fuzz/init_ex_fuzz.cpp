// libFuzzer target: InitEx with arbitrary bytes as the serialized
// initialisation record, on a fresh core with a scripted endpoint and the
// launch steps replaced (no process starts). Checked against the record as
// the protobuf library decodes it:
//  - InitEx succeeds exactly when account id and login id (each up to an
//    embedded NUL) are under 128 bytes;
//  - on success the child is launched once with those texts, the login
//    type, zone and area code, and the first queued message is
//    "sys_game_need_update" with the record's flag; on failure nothing is
//    launched or queued;
//  - after the child's standby the key information goes out as JSON
//    carrying the record's zone and login type.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/src/async_task.h"
#include "Common/src/json_util.h"
#include "fuzz/fuzz_support.h"
#include "game_plugin.pb.h"
#include "src/revovo_app.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "tests/relay/fake_pipe.h"
#include "tests/support/capturing_logger.h"
#include "tools/reference_host/recording_host.h"

namespace {

using namespace zevu_zadi::revovo_app;
using zevu_zadi::REVOVOAPPHEAD;
namespace revovo_wire = zevu_zadi::revovo_wire;
using testing_relay::FakePipe;

class FuzzApp : public CRevovoApp {
  public:
    explicit FuzzApp(std::shared_ptr<base::BaseNamedPipe> pipe) : CRevovoApp(std::move(pipe)) {}
};

std::string CText(const std::string& bytes) {
    return std::string(bytes.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) return 0;
    testing_support::CapturingLogger logger;
    auto pipe = std::make_shared<FakePipe>();
    FuzzApp app(pipe);
    reference_host::RecordingHost host;
    std::vector<RevovoLaunchParams> launches;
    ResetWatchdogProcessFlagsForTesting();
    SetFirstTickPendingForTesting(false);
    app.state().watchdog->SetLaunchStepsForTesting(
        {[] { return true; },
         [&launches](const RevovoLaunchParams& params, uint32_t& pid, ::platform::Process&) {
             launches.push_back(params);
             pid = 4000;
             return true;
         }});

    game_plugin_protos::InitInfoMsg record;
    record.ParsePartialFromArray(data, static_cast<int>(size));
    const std::string account = CText(record.account_id());
    const std::string login = CText(record.login_id());
    const bool expected = account.size() < 128 && login.size() < 128;

    const bool ok = app.InitEx(size > 0 ? data : nullptr, static_cast<int32_t>(size), &host);
    FUZZ_CHECK(ok == expected);
    if (!ok) {
        FUZZ_CHECK(launches.empty());
        FUZZ_CHECK(app.state().queue->messages().empty());
        return 0;
    }
    FUZZ_CHECK(launches.size() == 1);
    const RevovoLaunchParams& launch = launches[0];
    FUZZ_CHECK(launch.account_id == account);
    FUZZ_CHECK(launch.login_id == login);
    FUZZ_CHECK(launch.login_type == record.login_type());
    FUZZ_CHECK(launch.zone_id == record.zone_id());
    const std::string area = CText(record.area_code());
    FUZZ_CHECK(launch.area_code.size() <= 127);
    FUZZ_CHECK(area.compare(0, launch.area_code.size(), launch.area_code) == 0);
    if (area.size() <= 127) FUZZ_CHECK(launch.area_code == area);

    const auto& queued = app.state().queue->messages();
    FUZZ_CHECK(!queued.empty());
    REVOVOAPPHEAD head;
    FUZZ_CHECK(ReadHead(queued.front(), head));
    FUZZ_CHECK(CmdOf(head) == "sys_game_need_update");
    FUZZ_CHECK(queued.front().substr(revovo_wire::kHeadSize) ==
               WrapData({{"game_need_update", record.game_need_update() ? 1 : 0}}));

    tagREVOVOAPPACTION standby;
    FUZZ_CHECK(standby.Build("", "sys_standby", 0, 0));
    pipe->RecvSignal().emit(nullptr, standby.bytes);
    app.tick(1000.0);
    FUZZ_CHECK(pipe->sent.size() == 1);
    FUZZ_CHECK(ReadHead(pipe->sent[0], head));
    FUZZ_CHECK(CmdOf(head) == "sys_key_info_set");
    nlohmann::json key_info;
    FUZZ_CHECK(base::json_util::JsonParse(pipe->sent[0].substr(revovo_wire::kHeadSize), key_info));
    const nlohmann::json& fields = key_info["data"];
    FUZZ_CHECK(fields["zone_id"] == record.zone_id());
    FUZZ_CHECK(fields["login_type"] == record.login_type());
    FUZZ_CHECK(fields["viriz_id"].is_string() && fields["account_id"].is_string());
    base::AsyncTaskMgr().RunMainThreadTasks();
    return 0;
}
