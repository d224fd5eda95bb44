#include "bench/soak/soak_scenarios.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Common/platform/tick_count.h"
#include "bench/soak/soak_rig.h"
#include "tests/support/wait_until.h"

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kStepTimeoutMs = 60000;
// Host time as real time, for the scenarios with traffic: a host ticking
// thousands of times a second with 16 ms steps would run its clock far
// ahead, and the plugin would take the busy child for dead (heartbeat).
constexpr double kRealTime = 0.0;
// How often the child's script lets it read while it sends: a child that
// only wrote would leave the host's traffic waiting in the pipe.
constexpr uint64_t kSendsBetweenReads = 50;
// The child sends at most this many before the host says it has them all
// ("soak_window"): the child's own send queue (10000 packages) never
// overflows, which the reference child would take for a broken pipe.
constexpr uint64_t kWindow = 4000;
constexpr const char* kWindowCommand = "soak_window";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Ticks (host time advancing by `step_ms` a round, `pause_ms` of real time
// between rounds) until `done` holds; false after `timeout_ms` of real time.
bool TickUntil(Rig& rig, const std::function<bool()>& done, uint32_t timeout_ms = kStepTimeoutMs,
               double step_ms = 50.0, uint32_t pause_ms = 1) {
    return testing_support::WaitUntil(
        [&] {
            rig.Tick(step_ms);
            return done();
        },
        timeout_ms, pause_ms);
}

std::string SeqLines(uint64_t count, uint32_t sleep_ms_each) {
    std::string script;
    for (uint64_t seq = 0; seq < count; ++seq) {
        script += "send ";
        script += kSeqCommand;
        script += ' ';
        script += SeqBody(seq);
        script += '\n';
        if (sleep_ms_each != 0)
            script += "sleep " + std::to_string(sleep_ms_each) + "\n";
        else if ((seq + 1) % kSendsBetweenReads == 0)
            script += "sleep 1\n";
        if (sleep_ms_each == 0 && (seq + 1) % kWindow == 0 && seq + 1 < count)
            script += std::string("wait ") + kWindowCommand + "\n";
    }
    return script;
}

// Sends "soak_window" for every kWindow packages the host has from the
// child; `windows` counts those sent.
void OpenWindows(IGame_plugin* plugin, const SoakHost& host, uint64_t& windows) {
    while (host.from_child.received / kWindow > windows &&
           plugin->SendCmdToPlugin(kWindowCommand, nullptr, 0, 0))
        ++windows;
}

// The rig with its first child connected, the start figures printed; null
// (reason printed) when that fails.
std::unique_ptr<Rig> Start(const std::string& child_script, const SoakOptions& options,
                           Usage& start) {
    Print(Describe("before Init2", Measure()));
    auto rig = std::make_unique<Rig>("send " + std::string(kHelloCommand) + "\n" + child_script,
                                     options.keep_folder);
    if (!rig->ok()) {
        std::fprintf(stderr, "soak: %s\n", rig->error().c_str());
        return nullptr;
    }
    if (!rig->Init()) {
        std::fprintf(stderr, "soak: Init2 failed (see the log in %s)\n",
                     rig->folder().string().c_str());
        return nullptr;
    }
    if (!TickUntil(*rig, [&] { return rig->host().hello >= 1; })) {
        std::fprintf(stderr, "soak: the first child never said hello\n");
        return nullptr;
    }
    start = Measure();
    Print(Describe("start", start));
    return rig;
}

void PrintEnd(const Usage& start) {
    const Usage end = Measure();
    Print(Describe("end", end));
    char line[160];
    std::snprintf(
        line, sizeof line, "%-14s handles %+lld, threads %+lld, memory %+.1f MiB", "change",
        static_cast<long long>(end.handles) - start.handles,
        static_cast<long long>(end.threads) - start.threads,
        (static_cast<double>(end.memory) - static_cast<double>(start.memory)) / (1024.0 * 1024.0));
    Print(line);
}

// Prints the figures at every tenth of `count`.
void Progress(uint64_t done, uint64_t count, Clock::time_point start) {
    if (count < 10 || done % (count / 10) != 0) return;
    char label[64];
    std::snprintf(label, sizeof label, "%llu/%llu %.0fs", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(count), SecondsSince(start));
    Print(Describe(label, Measure()));
}

std::string HostCounts(const SoakHost& host) {
    return "hello " + std::to_string(host.hello) + ", lose response " +
           std::to_string(host.lose_response) + ", overflow " + std::to_string(host.overflow);
}

// Ticks (a round every millisecond: the plugin sends one queued message a
// tick) until a child recorded "soak_done"; the records are read every half
// second. What was read last.
Rig::ChildSide WaitForDone(Rig& rig) {
    Rig::ChildSide side;
    auto read_at = Clock::now();
    TickUntil(
        rig,
        [&] {
            if (SecondsSince(read_at) < 0.5) return false;
            read_at = Clock::now();
            side = rig.ReadRecords();
            return side.finished;
        },
        kStepTimeoutMs, kRealTime, 1);
    return side;
}

}  // namespace

int RunConnectCycles(const SoakOptions& options) {
    const uint64_t count = options.count != 0 ? options.count : 10000;
    Print("connect: " + std::to_string(count) +
          " cycles: the child connects and says hello, the host sends \"shutdown_agent\", the "
          "child exits 0, \"agent_restart\" starts the next");
    Usage start;
    auto rig = Start("wait shutdown_agent\nexit 0\n", options, start);
    if (!rig) return 2;
    SoakHost& host = rig->host();
    const auto began = Clock::now();
    uint64_t round = 0;
    for (uint64_t cycle = 1; cycle <= count; ++cycle) {
        if (!rig->plugin()->SendCmdToPlugin("shutdown_agent", nullptr, 0, 0)) {
            Print("cycle " + std::to_string(cycle) + ": \"shutdown_agent\" refused");
            return 1;
        }
        // The process list is read every tenth round only: it costs more
        // than a tick.
        if (!TickUntil(*rig, [&] { return ++round % 10 == 0 && rig->RunningChildren().empty(); })) {
            Print("cycle " + std::to_string(cycle) + ": the child did not end; " +
                  HostCounts(host));
            return 1;
        }
        rig->RemoveRecords();
        if (!rig->plugin()->SendCmdToPlugin("agent_restart", nullptr, 0, 0)) {
            Print("cycle " + std::to_string(cycle) + ": \"agent_restart\" launched no child");
            return 1;
        }
        if (!TickUntil(*rig, [&] { return host.hello >= cycle + 1; })) {
            Print("cycle " + std::to_string(cycle) + ": the new child never said hello; " +
                  HostCounts(host));
            return 1;
        }
        Progress(cycle, count, began);
    }
    Print("done in " + std::to_string(static_cast<int>(SecondsSince(began))) + " s; " +
          HostCounts(host));
    PrintEnd(start);
    // A clean exit is announced: no on_error may have come.
    return host.lose_response == 0 && host.overflow == 0 ? 0 : 1;
}

int RunCrashCycles(const SoakOptions& options) {
    const uint64_t count = options.count != 0 ? options.count : 1000;
    Print("crash: " + std::to_string(count) +
          " cycles: the child connects and says hello, the host sends \"soak_crash\", the child "
          "crashes; the plugin restarts it while its budget allows, \"agent_restart\" after "
          "each overflow");
    Usage start;
    auto rig = Start("wait soak_crash\ncrash\n", options, start);
    if (!rig) return 2;
    SoakHost& host = rig->host();
    const auto began = Clock::now();
    uint64_t overflows_seen = 0, manual = 0, unreported = 0;
    const auto restart = [&](uint64_t cycle) {
        if (rig->plugin()->SendCmdToPlugin("agent_restart", nullptr, 0, 0))
            ++manual;
        else
            Print("cycle " + std::to_string(cycle) + ": \"agent_restart\" launched no child");
    };
    for (uint64_t cycle = 1; cycle <= count; ++cycle) {
        if (!rig->plugin()->SendCmdToPlugin("soak_crash", nullptr, 0, 0)) {
            Print("cycle " + std::to_string(cycle) + ": \"soak_crash\" refused");
            return 1;
        }
        const uint64_t errors_before = host.lose_response + host.overflow;
        uint64_t rounds = 0, gone_at = 0;
        const bool restarted = TickUntil(*rig, [&] {
            ++rounds;
            if (host.overflow > overflows_seen) {
                overflows_seen = host.overflow;
                restart(cycle);
            }
            if (host.hello >= cycle + 1) return true;
            if (host.lose_response + host.overflow != errors_before) return false;
            // The process list is read every tenth round only: it costs
            // more than a tick.
            if (gone_at == 0 && rounds % 10 == 0 && rig->RunningChildren().empty())
                gone_at = rounds;
            // The child is gone, the plugin's watchdog has looked five
            // times since, and it neither restarted the child nor said so.
            if (gone_at != 0 && rounds - gone_at >= 100) {
                ++unreported;
                restart(cycle);
                gone_at = 0;
            }
            return false;
        });
        if (!restarted) {
            Print("cycle " + std::to_string(cycle) + ": no new child said hello; " +
                  HostCounts(host));
            return 1;
        }
        rig->RemoveRecords();
        Progress(cycle, count, began);
    }
    Print("done in " + std::to_string(static_cast<int>(SecondsSince(began))) + " s; " +
          HostCounts(host) + ", restarts by \"agent_restart\" " + std::to_string(manual));
    PrintEnd(start);
    if (unreported != 0) {
        Print("FAULT: " + std::to_string(unreported) +
              " crashes neither restarted nor reported by the plugin (the tool restarted the "
              "child with \"agent_restart\")");
        return 1;
    }
    return 0;
}

int RunPackages(const SoakOptions& options) {
    const uint64_t count = options.count != 0 ? options.count : 100000;
    Print("packages: " + std::to_string(count) +
          " numbered packages each way at once, as fast as they go (the child at most " +
          std::to_string(kWindow) + " ahead of what the host has)");
    Usage start;
    auto rig = Start(SeqLines(count, 0), options, start);
    if (!rig) return 2;
    SoakHost& host = rig->host();
    IGame_plugin* plugin = rig->plugin();
    const auto began = Clock::now();
    auto last_progress = Clock::now();
    uint64_t sent = 0, last_seen = 0, windows = 0;
    bool done_sent = false;
    while (host.from_child.received < count || !done_sent) {
        rig->Tick(kRealTime);
        OpenWindows(plugin, host, windows);
        bool busy = false;
        if (sent < count) {
            const std::string body = SeqBody(sent);
            busy = plugin->SendCmdToPlugin(kSeqCommand, body.data(),
                                           static_cast<uint32_t>(body.size()), 0);
            if (busy) ++sent;
        } else if (!done_sent) {
            done_sent = plugin->SendCmdToPlugin("soak_done", nullptr, 0, 0);
        }
        if (!busy) platform::SleepMs(1);
        if (host.from_child.received + sent != last_seen) {
            last_seen = host.from_child.received + sent;
            last_progress = Clock::now();
        } else if (SecondsSince(last_progress) > kStepTimeoutMs / 1000.0) {
            Print("stalled: host sent " + std::to_string(sent) + ", from the child " +
                  host.from_child.Describe());
            break;
        }
    }
    // The child has what the host sent once it recorded "soak_done".
    const Rig::ChildSide side = WaitForDone(*rig);
    const double seconds = SecondsSince(began);
    char rate[128];
    std::snprintf(rate, sizeof rate, "%.1f s, %.0f packages/s each way", seconds,
                  static_cast<double>(count) / seconds);
    Print(std::string("done in ") + rate);
    Print("host from the child: " + host.from_child.Describe());
    Print("child from the host: " + side.received.Describe() +
          (side.finished ? "" : " (\"soak_done\" never arrived)"));
    PrintEnd(start);
    const bool clean = host.from_child.Clean(count) && side.received.Clean(count);
    Print(clean ? "every package exactly once, in order, both ways"
                : "FAULT: packages lost, duplicated or reordered");
    return clean ? 0 : 1;
}

int RunReleaseUnderTraffic(const SoakOptions& options) {
    const uint64_t count = options.count != 0 ? options.count : 100000;
    Print("release: traffic both ways for " + std::to_string(options.seconds) +
          " s (the child has " + std::to_string(count) + " packages to send), then release");
    Usage start;
    auto rig = Start(SeqLines(count, 0), options, start);
    if (!rig) return 2;
    SoakHost& host = rig->host();
    const auto began = Clock::now();
    uint64_t sent = 0, windows = 0;
    while (SecondsSince(began) < options.seconds) {
        rig->Tick(kRealTime);
        OpenWindows(rig->plugin(), host, windows);
        const std::string body = SeqBody(sent);
        if (rig->plugin()->SendCmdToPlugin(kSeqCommand, body.data(),
                                           static_cast<uint32_t>(body.size()), 0))
            ++sent;
        else
            platform::SleepMs(1);
    }
    Print("before release: host sent " + std::to_string(sent) + ", host from the child " +
          host.from_child.Describe());
    Print(Describe("before release", Measure()));
    const double release_ms = rig->Release();
    const bool ended =
        testing_support::WaitUntil([&] { return rig->RunningChildren().empty(); }, 15000, 50);
    const Rig::ChildSide side = rig->ReadRecords();
    char line[160];
    std::snprintf(line, sizeof line, "release returned after %.1f ms (goal <= 1000 ms)",
                  release_ms);
    Print(line);
    std::string codes;
    for (const int code : side.exit_codes) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // about " " + std::to_string(...).
        codes += ' ';
        codes += std::to_string(code);
    }
    Print(std::string("exit notice received by the child: ") + (side.exit_notice ? "yes" : "NO") +
          "; the child " + (ended ? "ended, exit code" + codes : "still runs after 15 s"));
    Print("child from the host: " + side.received.Describe() + " (host sent " +
          std::to_string(sent) + ")");
    PrintEnd(start);
    // What arrived must be a clean start of what was sent.
    const bool in_order = side.received.skipped == 0 && side.received.behind == 0 &&
                          host.from_child.skipped == 0 && host.from_child.behind == 0;
    if (!in_order) Print("FAULT: packages lost, duplicated or reordered");
    return in_order && side.exit_notice ? 0 : 1;
}

int RunSteady(const SoakOptions& options) {
    const uint32_t rate = options.rate != 0 ? options.rate : 1;
    const uint64_t seconds = uint64_t{options.minutes} * 60;
    // The child sends a little slower than its sleeps say; the script is
    // longer than the run so the child never falls silent before the end.
    const uint64_t child_count = seconds * rate + seconds * rate / 10 + 10;
    Print("steady: " + std::to_string(rate) + " packages per second each way for " +
          std::to_string(options.minutes) + " min, figures every minute");
    Usage start;
    auto rig = Start(SeqLines(child_count, 1000 / rate), options, start);
    if (!rig) return 2;
    SoakHost& host = rig->host();
    const auto began = Clock::now();
    uint64_t sent = 0;
    uint32_t minute = 0;
    for (;;) {
        const double elapsed = SecondsSince(began);
        if (elapsed >= static_cast<double>(seconds)) break;
        rig->Tick(kRealTime);
        while (static_cast<double>(sent) < elapsed * rate) {
            const std::string body = SeqBody(sent);
            if (!rig->plugin()->SendCmdToPlugin(kSeqCommand, body.data(),
                                                static_cast<uint32_t>(body.size()), 0))
                break;
            ++sent;
        }
        if (elapsed >= (minute + 1) * 60.0) {
            ++minute;
            Print(Describe("minute " + std::to_string(minute), Measure()) + "; sent " +
                  std::to_string(sent) + ", from the child " +
                  std::to_string(host.from_child.received));
        }
        platform::SleepMs(10);
    }
    // The child stops here: what it sent so far must all arrive.
    rig->plugin()->SendCmdToPlugin("soak_done", nullptr, 0, 0);
    const Rig::ChildSide side = WaitForDone(*rig);
    // What the child had sent when its record was read is on its way.
    TickUntil(
        *rig, [&] { return host.from_child.received >= side.seq_sent; }, kStepTimeoutMs, kRealTime,
        5);
    Print("host from the child: " + host.from_child.Describe() + " (the child had sent " +
          std::to_string(side.seq_sent) + ")");
    Print("child from the host: " + side.received.Describe() + " (host sent " +
          std::to_string(sent) + ")");
    PrintEnd(start);
    // The child goes on sending while this is read: what arrived must be a
    // clean start, as long as what the child had sent when it was read.
    const bool clean = side.finished && side.received.Clean(sent) && host.from_child.skipped == 0 &&
                       host.from_child.behind == 0 && host.from_child.received >= side.seq_sent;
    Print(clean ? "every package exactly once, in order, both ways"
                : "FAULT: packages lost, duplicated or reordered");
    return clean ? 0 : 1;
}

}  // namespace soak
