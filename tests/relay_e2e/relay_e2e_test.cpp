// The whole relay: the real plugin module, loaded like a client loads it,
// launches the reference child, which connects to the real pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Common/platform/named_pipe.h"
#include "Common/platform/process.h"
#include "Common/platform/process_info.h"
#include "Common/platform/tick_count.h"
#include "tests/log/log_test_support.h"
#include "tests/relay_e2e/plugin_sandbox.h"
#include "tests/support/own_processes.h"
#include "tests/support/process_gone.h"
#include "tests/support/wait_until.h"
#include "tests/transport/peer_process.h"

namespace {

using nlohmann::json;
using testing_support::PluginSandbox;

// The first child, once it has received `count` messages.
uint32_t FirstChildWith(PluginSandbox& box, size_t count) {
    uint32_t pid = 0;
    box.TickUntil([&] {
        const auto children = box.Children();
        if (children.empty()) return false;
        pid = children.front();
        return box.Received(pid).size() >= count;
    });
    return pid;
}

// Answers the child's handshake and waits until the three start-up
// messages (key information, update notice, environment notice) are in.
uint32_t Handshake(PluginSandbox& box) {
    EXPECT_TRUE(box.Init());
    const uint32_t pid = FirstChildWith(box, 3);
    EXPECT_NE(pid, 0u);
    return pid;
}

TEST(RelayEndToEnd, HandshakeGivesTheChildItsIdentityFirst) {
    PluginSandbox box;
    ASSERT_NE(box.plugin(), nullptr);
    box.plugin()->on_zone_change(99);  // before Init2: never reaches the child
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);

    const auto received = box.Received(pid);
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0]["cmd"], "sys_key_info_set");
    EXPECT_EQ(received[0]["need_reply"], 1);
    const json key = json::parse(received[0]["body"].get<std::string>())["data"];
    EXPECT_EQ(key["viriz_id"], "10001");         // the host's account id
    EXPECT_EQ(key["account_id"], "player one");  // the host's login id
    EXPECT_EQ(key["login_type"], 2);
    EXPECT_EQ(key["zone_id"], 7);
    EXPECT_EQ(key["game_id"], 0);
    EXPECT_EQ(key["game_path"], "C:\\Games\\game.exe");
    EXPECT_EQ(key["heart_beat"], false);
    EXPECT_GT(key["parent_process_id"].get<uint32_t>(), 0u);
    EXPECT_EQ(received[1]["cmd"], "sys_game_need_update");
    EXPECT_EQ(received[1]["body"], R"({"data":{"game_need_update":0}})");
    EXPECT_EQ(received[2]["cmd"], "sys_notify_zadi_environment");
    EXPECT_EQ(received[2]["body"], R"({"data":{"is_netbar":0}})");

    // The child was launched with its identity on the command line.
    std::vector<std::string> args;
    for (const auto& r : box.Records(pid))
        if (r["event"] == "start") args = r["args"].get<std::vector<std::string>>();
    ASSERT_GE(args.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 7),
              (std::vector<std::string>{"-w", "10001", "-s", "2", "-u", "player one"}));
    EXPECT_EQ(args[7], "-p");
    EXPECT_EQ(args[args.size() - 2], "-z");
    EXPECT_EQ(args.back(), "7");
    EXPECT_EQ(box.host().Count("on_ready"), 1u);
}

TEST(RelayEndToEnd, ModuleLoadedByARelativePathLaunchesTheChildBesideIt) {
    PluginSandbox box("", /*load_by_relative_path=*/true);
    ASSERT_NE(box.plugin(), nullptr);
    // Only the child beside the module has a script, and so a record.
    EXPECT_NE(Handshake(box), 0u);
}

TEST(RelayEndToEnd, HostEventsReachTheChildInOrder) {
    PluginSandbox box;
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);
    box.plugin()->on_zone_change(8);
    box.plugin()->on_game_begin(4242, 0);
    box.plugin()->on_game_update_begin(nullptr, "2.0");
    box.plugin()->on_game_end(4242);
    ASSERT_TRUE(box.TickUntil([&] { return box.Received(pid).size() >= 7; }));
    const auto received = box.Received(pid);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"sys_zone_change", R"({"data":{"zone_id":8}})"},
        {"sys_game_begin", R"({"data":{"game_start_result":0,"process_id":4242}})"},
        {"sys_game_update_begin", R"({"data":{"update_version":"2.0"}})"},
        {"sys_game_end", R"({"data":{"process_id":4242}})"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[3 + i]["cmd"], expected[i].first);
        EXPECT_EQ(received[3 + i]["body"], expected[i].second);
    }
}

TEST(RelayEndToEnd, ChildCommandsReachTheHost) {
    PluginSandbox box(
        "send sys_start_game {}\n"
        "send sys_switch_zone {\"data\":{\"zone_id\":12}}\n"
        "send game_custom_event {\"data\":{\"k\":1}}\n"
        "send sys_plugin_ready {}\n");
    ASSERT_TRUE(box.Init());
    auto& host = box.host();
    ASSERT_TRUE(box.TickUntil([&] { return host.Count("on_child_command") == 1; }));
    box.TickRounds(5);
    EXPECT_EQ(host.Count("on_start_game"), 1u);
    ASSERT_EQ(host.Count("on_switch_zone"), 1u);
    EXPECT_EQ(host.Last("on_switch_zone").code, 12);
    EXPECT_EQ(host.Last("on_child_command").text, "game_custom_event");
    EXPECT_EQ(host.Last("on_child_command").body, R"({"data":{"k":1}})");
    EXPECT_EQ(host.Count("on_ready"), 2u);  // the first tick and the child's
    for (const auto& c : host.callbacks()) {
        if (c.name != "get_bar_info") {
            EXPECT_EQ(c.plugin, box.plugin()) << c.name;
        }
    }
}

TEST(RelayEndToEnd, HostCommandsReachTheChildWithTheirUserValue) {
    PluginSandbox box;
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(box.plugin()->SendCmdToPlugin("host_cmd", "{\"x\":1}", 7, 4321));
    EXPECT_TRUE(box.plugin()->SendCmdToPlugin("no_data", nullptr, 0, 1));
    const std::string too_big(51200, 'x');
    EXPECT_FALSE(box.plugin()->SendCmdToPlugin("too_big", too_big.data(), 51200, 2));
    ASSERT_TRUE(box.TickUntil([&] { return box.Received(pid).size() >= 5; }));
    const auto received = box.Received(pid);
    EXPECT_EQ(received[3]["cmd"], "host_cmd");
    EXPECT_EQ(received[3]["body"], "{\"x\":1}");
    EXPECT_EQ(received[3]["user_data"], 4321);
    EXPECT_EQ(received[4]["cmd"], "no_data");
    EXPECT_EQ(received[4]["body"], "");
}

TEST(RelayEndToEnd, CrashIsReportedAndTheChildRestarted) {
    PluginSandbox box("crash\n");
    ASSERT_TRUE(box.Init());
    auto& host = box.host();
    // The script changes once the first child has acted on it.
    ASSERT_TRUE(box.TickUntil(
        [&] { return !box.Children().empty() && box.HasRecord(box.Children().front(), "crash"); }));
    box.WriteChildScript("");  // the restarted child behaves
    ASSERT_TRUE(box.TickUntil([&] { return host.Count("on_error") >= 1; }));
    EXPECT_EQ(host.Last("on_error").code, 1);
    EXPECT_EQ(host.Last("on_error").text, "lose response");
    ASSERT_TRUE(box.TickUntil([&] {
        const auto children = box.Children();
        return children.size() >= 2 && box.Received(children[1]).size() >= 1;
    }));
    const uint32_t second = box.Children()[1];
    EXPECT_EQ(box.ReceivedCommands(second).front(), "sys_key_info_set");
    EXPECT_EQ(host.Count("on_error"), 1u);
}

// Host events queued while no child is connected (after a crash, before
// the restart timer; or between a planned exit and "agent_restart") wait
// for the next child's standby: its first message is its key information,
// and the events follow, each once, in order. One case per test: the
// module keeps its state for the life of the process.
void ExpectNothingBeforeTheNextStandby(const char* first_script, bool planned) {
    PluginSandbox box(first_script);
    const uint32_t first = Handshake(box);
    ASSERT_NE(first, 0u);
    box.WriteChildScript("");  // the next child behaves
    if (planned) {
        EXPECT_TRUE(box.plugin()->SendCmdToPlugin("shutdown_agent", "{}", 2, 0));
    }
    ASSERT_TRUE(box.TickUntil([&] {
        const auto running = box.RunningChildren();
        return std::find(running.begin(), running.end(), first) == running.end();
    }));
    // The end of its connection reaches the plugin through its pipe thread:
    // ticks that do not advance the host's time give it the chance to, and
    // no timer of the watchdog runs meanwhile.
    box.TickRounds(10, 0.0);
    box.plugin()->on_zone_change(5);
    box.plugin()->on_game_end(77);
    box.TickRounds(4, 0.0);
    if (planned) {
        EXPECT_TRUE(box.plugin()->SendCmdToPlugin("agent_restart", nullptr, 0, 0));
    }
    ASSERT_TRUE(box.TickUntil([&] {
        const auto children = box.Children();
        return children.size() >= 2 && box.Received(children[1]).size() >= 4;
    }));
    EXPECT_EQ(box.ReceivedCommands(box.Children()[1]),
              (std::vector<std::string>{"sys_key_info_set", "sys_zone_change", "sys_game_end",
                                        "sys_notify_zadi_environment"}));
    for (const auto& cmd : box.ReceivedCommands(first)) EXPECT_NE(cmd, "sys_zone_change");
}

TEST(RelayEndToEnd, ChildAfterACrashHearsNothingBeforeItsStandby) {
    ExpectNothingBeforeTheNextStandby("wait sys_notify_zadi_environment\ncrash\n", false);
}

TEST(RelayEndToEnd, ChildAfterAPlannedExitHearsNothingBeforeItsStandby) {
    ExpectNothingBeforeTheNextStandby("wait shutdown_agent\nexit 0\n", true);
}

TEST(RelayEndToEnd, GivingUpIsReportedOnce) {
    PluginSandbox box("crash\n");
    ASSERT_TRUE(box.Init());
    auto& host = box.host();
    // Three deaths within a minute of host time: two restarts, then the
    // per-minute budget is spent.
    ASSERT_TRUE(box.TickUntil([&] { return host.Count("on_error") >= 4; }, 60000));
    box.TickRounds(40);
    size_t lost = 0, gave_up = 0;
    for (const auto& c : host.callbacks()) {
        if (c.name != "on_error") continue;
        if (c.code == 1) ++lost;
        if (c.code == 2) {
            ++gave_up;
            EXPECT_EQ(c.text, "restart revovo overflow");
        }
    }
    EXPECT_EQ(lost, 3u);
    EXPECT_EQ(gave_up, 1u);
    EXPECT_EQ(box.Children().size(), 3u);
    EXPECT_TRUE(box.RunningChildren().empty());
}

TEST(RelayEndToEnd, PlannedShutdownIsNotRestarted) {
    PluginSandbox box("wait shutdown_agent\nexit 0\n");
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(box.plugin()->SendCmdToPlugin("shutdown_agent", "{}", 2, 0));
    ASSERT_TRUE(box.TickUntil([&] { return box.HasRecord(pid, "exit"); }));
    box.TickRounds(60);  // well past the process check
    EXPECT_EQ(box.host().Count("on_error"), 0u);
    EXPECT_EQ(box.Children().size(), 1u);
    EXPECT_TRUE(box.RunningChildren().empty());
}

TEST(RelayEndToEnd, AgentRestartReplacesTheChild) {
    PluginSandbox box;
    const uint32_t first = Handshake(box);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(box.plugin()->SendCmdToPlugin("agent_restart", nullptr, 0, 0));
    ASSERT_TRUE(box.TickUntil([&] {
        const auto children = box.Children();
        return children.size() >= 2 && box.Received(children[1]).size() >= 1;
    }));
    EXPECT_EQ(box.ReceivedCommands(box.Children()[1]).front(), "sys_key_info_set");
    EXPECT_EQ(box.RunningChildren().size(), 1u);
    EXPECT_EQ(box.host().Count("on_error"), 0u);
}

TEST(RelayEndToEnd, ReleaseDeliversTheExitNotice) {
    PluginSandbox box;
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(box.plugin()->release());
    // No more ticks: the notice went out during release itself.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
            const auto cmds = box.ReceivedCommands(pid);
            return std::find(cmds.begin(), cmds.end(), "sys_zadi_exits") != cmds.end();
        },
        10000, 25));
    const auto received = box.Received(pid);
    EXPECT_EQ(received.back()["body"], R"({"data":{"exit_code":0}})");
}

TEST(RelayEndToEnd, ReleasedPluginLeavesNoEndedChildBehind) {
    PluginSandbox box;
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(box.plugin()->release());
    EXPECT_TRUE(box.HasRecord(pid, "exit"));
    EXPECT_TRUE(testing_support::ProcessGoneWithin(pid));
}

TEST(RelayEndToEnd, ReleaseInsideLoseResponseLaunchesNoChild) {
    // An unannounced exit: a death without a crash handler in the way.
    PluginSandbox box("exit 3\n");
    auto& host = box.host();
    host.reaction = [&](const reference_host::Callback& c) {
        if (c.name == "on_error") {
            EXPECT_TRUE(box.plugin()->release());
        }
    };
    ASSERT_TRUE(box.Init());
    // The script changes once the first child has acted on it.
    ASSERT_TRUE(box.TickUntil(
        [&] { return !box.Children().empty() && box.HasRecord(box.Children().front(), "exit"); }));
    box.WriteChildScript("hang\n");  // a child launched from now on stays
    ASSERT_TRUE(box.TickUntil([&] { return host.Count("on_error") >= 1; }));
    const size_t callbacks = host.callbacks().size();
    EXPECT_EQ(host.callbacks().back().text, "lose response");
    box.TickRounds(60);  // past every timer: the slots are closed
    // A child launched inside that tick would have recorded its start by
    // now (the record is its first act).
    testing_support::WaitUntil([&] { return box.Children().size() != 1; }, 1000, 25);
    EXPECT_EQ(box.Children().size(), 1u) << "a child was launched after release";
    EXPECT_EQ(host.callbacks().size(), callbacks) << "a callback after release";
    EXPECT_TRUE(testing_support::ProcessGoneWithin(box.Children().front()));
}

TEST(RelayEndToEnd, AgentRestartInsideLoseResponseLaunchesOneChild) {
    // An unannounced exit: a death without a crash handler in the way.
    PluginSandbox box("exit 3\n");
    auto& host = box.host();
    host.reaction = [&](const reference_host::Callback& c) {
        if (c.name == "on_error" && c.code == 1) {
            EXPECT_TRUE(box.plugin()->SendCmdToPlugin("agent_restart", nullptr, 0, 0));
        }
    };
    ASSERT_TRUE(box.Init());
    // The script changes once the first child has acted on it.
    ASSERT_TRUE(box.TickUntil(
        [&] { return !box.Children().empty() && box.HasRecord(box.Children().front(), "exit"); }));
    box.WriteChildScript("");  // the restarted child behaves
    ASSERT_TRUE(box.TickUntil([&] { return host.Count("on_error") >= 1; }));
    ASSERT_TRUE(box.TickUntil([&] {
        const auto children = box.Children();
        return children.size() >= 2 && box.Received(children.back()).size() >= 3;
    }));
    box.TickRounds(60);
    const auto children = box.Children();
    ASSERT_EQ(children.size(), 2u) << "one death gave two launches";
    EXPECT_EQ(box.ReceivedCommands(children[1]).front(), "sys_key_info_set");
    EXPECT_EQ(host.Count("on_error"), 1u);
    EXPECT_TRUE(testing_support::ProcessGoneWithin(children[0]));
}

// Init2 fails while `pipe_name_held` (by another process) or while the
// child's executable is missing; once the cause is gone it succeeds, and a
// second one after that changes nothing. One sandbox per test process.
void InitRetriedOnceTheCauseIsGone(bool pipe_name_held) {
    PluginSandbox box;
    ASSERT_NE(box.plugin(), nullptr);
    transport_test::PeerProcess holder;
    const std::filesystem::path exe = box.folder() / "DuzedEreze.exe";
    const std::filesystem::path away = box.folder() / "away.bin";
    if (pipe_name_held) {
        ASSERT_TRUE(holder.Start("pipe_peer", {"server", "399E84BA3A4A84A97AF8BDB177FC0C42"}));
        // Held once a client gets through to it.
        const std::u16string path = u"\\\\.\\pipe\\echo_base_pipe399E84BA3A4A84A97AF8BDB177FC0C42";
        ASSERT_TRUE(testing_support::WaitUntil(
            [&] {
                platform::NamedPipe probe;
                return probe.Open(path) == 0;
            },
            10000, 10));
    } else {
        std::filesystem::rename(exe, away);
    }
    EXPECT_FALSE(box.Init());
    box.TickRounds(5);
    EXPECT_TRUE(box.Children().empty());
    EXPECT_EQ(box.host().Count("on_ready"), 0u) << "the failed Init2 kept the host";

    if (pipe_name_held) {
        holder.Kill();
        EXPECT_NE(holder.Wait(10000), -1);
    } else {
        std::filesystem::rename(away, exe);
    }
    const uint32_t pid = Handshake(box);
    ASSERT_NE(pid, 0u);

    reference_host::RecordingHost other;
    EXPECT_FALSE(box.plugin()->Init2("other", 1, "other", 1, nullptr, "g", false, &other));
    EXPECT_TRUE(other.callbacks().empty());
    EXPECT_TRUE(box.plugin()->SendCmdToPlugin("after", "{}", 2, 0));
    ASSERT_TRUE(box.TickUntil([&] { return box.Received(pid).size() >= 4; }));
    EXPECT_EQ(box.ReceivedCommands(pid)[3], "after");
    EXPECT_EQ(box.Children().size(), 1u);
}

TEST(RelayEndToEnd, InitRetriedOnceThePipeNameIsFree) {
    InitRetriedOnceTheCauseIsGone(true);
}

TEST(RelayEndToEnd, InitRetriedOnceTheChildExecutableIsBack) {
    InitRetriedOnceTheCauseIsGone(false);
}

// A copy of the reference child started from `folder` with `script`: its
// own process, ended and removed when the test is done with it.
class StartedCopy {
  public:
    StartedCopy(const std::filesystem::path& folder, const std::filesystem::path& source,
                const std::string& script, bool own_folder)
        : folder_(folder), own_folder_(own_folder) {
        std::filesystem::create_directories(folder_);
        if (own_folder_) {
            std::filesystem::copy_file(source, folder_ / source.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::ofstream(folder_ / "DuzedEreze.script", std::ios::binary | std::ios::trunc) << script;
        const std::u16string exe = (folder_ / source.filename()).u16string();
        EXPECT_EQ(platform::Process::Create(exe, u"\"" + exe + u"\"", process_), 0u);
    }
    ~StartedCopy() {
        process_.Terminate(9);
        process_.Wait(5000);
        if (own_folder_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    StartedCopy(const StartedCopy&) = delete;
    StartedCopy& operator=(const StartedCopy&) = delete;

    platform::Process& process() { return process_; }
    // Waits until the copy has written its record (it is up and running).
    bool WaitStarted() const {
        const std::filesystem::path record =
            folder_ / ("DuzedEreze." + std::to_string(process_.pid()) + ".record");
        return testing_support::WaitUntil([&] { return std::filesystem::exists(record); },
                                          testing_support::kWaitMs, 25);
    }

  private:
    std::filesystem::path folder_;
    bool own_folder_;
    platform::Process process_;
};

// Only our own child is a stale instance: a program of the same file name in
// another folder (another product's, another installation's, another test
// run's) survives the plugin's start; an instance beside the module is ended.
TEST(RelayEndToEnd, InitEndsOnlyStaleInstancesOfItsOwnChild) {
    PluginSandbox box;
    ASSERT_NE(box.plugin(), nullptr);
    // Both copies wait for a pipe nobody serves, so neither ends by itself.
    const std::string waiting =
        "pipe vivudo_nobody_" + std::to_string(platform::CurrentProcessId()) + "\n";
    const std::filesystem::path child = box.folder() / "DuzedEreze.exe";
    StartedCopy stranger(std::filesystem::temp_directory_path() /
                             ("vivudo_stranger_" + std::to_string(platform::CurrentProcessId())),
                         child, waiting, /*own_folder=*/true);
    StartedCopy stale(box.folder(), child, waiting, /*own_folder=*/false);
    ASSERT_TRUE(stranger.WaitStarted());
    ASSERT_TRUE(stale.WaitStarted());
    box.WriteChildScript("");

    ASSERT_TRUE(box.Init());
    EXPECT_EQ(stale.process().Wait(5000), 0u) << "the stale instance beside the module runs on";
    EXPECT_EQ(stranger.process().Wait(0), platform::kErrorWaitTimeout)
        << "a program of the same name elsewhere was ended";
    // The fresh child is the one that talks to the plugin.
    const uint32_t stale_pid = stale.process().pid();
    ASSERT_TRUE(box.TickUntil([&] {
        for (uint32_t pid : box.Children())
            if (pid != stale_pid && !box.Received(pid).empty()) return true;
        return false;
    }));
}

// A process of our user that connects to the child's pipe before the child
// does is served (a launcher may start the child), so it gets the key
// information; but the plugin's log names it and the child it launched.
TEST(RelayEndToEnd, ClientOtherThanTheLaunchedChildIsNamedInTheLog) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    PluginSandbox box("sleep 3000\n");  // the launched child connects late
    ASSERT_NE(box.plugin(), nullptr);
    const std::filesystem::path child = box.folder() / "DuzedEreze.exe";
    StartedCopy early(std::filesystem::temp_directory_path() /
                          ("vivudo_early_" + std::to_string(platform::CurrentProcessId())),
                      child, "", /*own_folder=*/true);
    ASSERT_TRUE(early.WaitStarted());
    const uint32_t early_pid = early.process().pid();

    ASSERT_TRUE(box.Init());
    const std::filesystem::path early_record =
        std::filesystem::temp_directory_path() /
        ("vivudo_early_" + std::to_string(platform::CurrentProcessId())) /
        ("DuzedEreze." + std::to_string(early_pid) + ".record");
    ASSERT_TRUE(box.TickUntil([&] {
        return log_test::ReadBytes(early_record).find("sys_key_info_set") != std::string::npos;
    }));
    ASSERT_TRUE(box.TickUntil([&] { return !box.Children().empty(); }));
    const uint32_t launched = box.Children().front();
    ASSERT_NE(launched, early_pid);
    // The memory log keeps a line's last bytes until the next one: push it out.
    EXPECT_TRUE(box.plugin()->notify_env(4));
    const auto ring = log_test::DecodeFile(box.folder() / "log" / "viriz.vivudo_raz.log",
                                           log_reader::FileKind::kMemoryLog);
    const std::string warning = "[WARNING]";
    const std::string text = "[revovo_app] pipe client pid " + std::to_string(early_pid) +
                             " is not the launched child's pid " + std::to_string(launched) + "\n";
    const size_t at = ring.text.find(text);
    ASSERT_NE(at, std::string::npos) << ring.text;
    const size_t line = ring.text.rfind('\n', at);
    EXPECT_NE(ring.text.substr(line, at - line).find(warning), std::string::npos)
        << ring.text.substr(line, at - line + text.size());
}

// The sandbox owns only what it made: at its end its children are gone and
// so is its folder, but for what Windows keeps of a module that stays
// loaded for the process (the module's file and its open log).
TEST(PluginSandbox, EndsItsChildrenAndRemovesItsFolder) {
    std::filesystem::path folder;
    {
        // A child that stays after release: the sandbox has to end it.
        PluginSandbox box("wait sys_notify_zadi_environment\nhang\n");
        ASSERT_NE(Handshake(box), 0u);
        folder = box.folder();
        ASSERT_EQ(box.RunningChildren().size(), 1u);
    }
    // (The plugin started them: natively an ended one stays a zombie until
    // it reaps it, so "not running" is what can be seen here.)
    EXPECT_EQ(testing_support::ProcessesOfImage(folder / "DuzedEreze.exe"),
              std::vector<uint32_t>{});
    std::vector<std::string> left;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        left.push_back(entry.path().filename().string());
#if defined(_WIN32)
    const std::set<std::string> may_stay = {"log", "vivudo_raz.dll"};
#else
    const std::set<std::string> may_stay;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
#endif
    for (const std::string& name : left)
        EXPECT_EQ(may_stay.count(name), 1u) << name << " left in " << folder;
}

}  // namespace
