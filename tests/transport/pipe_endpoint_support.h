// Helpers for endpoint tests: the test's thread plays the host's thread and
// drains the main-thread queue; a Recorder keeps what the signals delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "tests/support/capturing_logger.h"
#include "tests/support/wait_until.h"
#include "tests/transport/pipe_test_names.h"

namespace transport_test {

// Wine runs every pipe operation through its server (~150 us each): the
// long-running cases use smaller counts there.
#if defined(_WIN32)
inline constexpr bool kUnderWine = true;
#else
inline constexpr bool kUnderWine = false;
#endif

using base::BaseNamedPipe;
using base::BaseNamedPipeImpl;
using base::PipeState;

// Slots for all three signals of one endpoint; runs on the test's thread.
struct Recorder {
    void OnConnected(std::shared_ptr<BaseNamedPipe> pipe, int32_t error) {
        EXPECT_EQ(pipe.get(), expected_pipe);
        connected.push_back(error);
    }
    void OnRecv(std::shared_ptr<BaseNamedPipe> pipe, const std::string& bytes) {
        EXPECT_EQ(pipe.get(), expected_pipe);
        received.push_back(bytes);
        if (on_recv) on_recv(bytes);
    }
    void OnBroken(std::shared_ptr<BaseNamedPipe> pipe, int32_t error) {
        EXPECT_EQ(pipe.get(), expected_pipe);
        broken.push_back(error);
    }
    void Attach(BaseNamedPipe& pipe) {
        using base::detail_for_signals::make_key;
        using base::detail_for_signals::make_slot;
        expected_pipe = &pipe;
        pipe.ConnectedSignal().connect_custom(make_key(&Recorder::OnConnected, this),
                                              make_slot(&Recorder::OnConnected, this));
        pipe.RecvSignal().connect_custom(make_key(&Recorder::OnRecv, this),
                                         make_slot(&Recorder::OnRecv, this));
        pipe.BrokenSignal().connect_custom(make_key(&Recorder::OnBroken, this),
                                           make_slot(&Recorder::OnBroken, this));
    }

    const BaseNamedPipe* expected_pipe = nullptr;
    std::vector<int32_t> connected, broken;
    std::vector<std::string> received;
    std::function<void(const std::string&)> on_recv;
};

inline void RunMainThreadTasks() {
    base::AsyncTaskMgr().RunMainThreadTasks();
}

// Runs the main-thread queue until `done` holds or `timeout_ms` passes.
inline bool PumpUntil(const std::function<bool()>& done, uint32_t timeout_ms = 10000) {
    return testing_support::WaitUntil(
        [&] {
            RunMainThreadTasks();
            return done();
        },
        timeout_ms);
}

// Runs the queue for a while, for checks that something did NOT happen.
inline void PumpFor(uint32_t ms) {
    testing_support::KeepRunningFor(ms, RunMainThreadTasks);
}

// Waits (without running the queue) until `logger` has a line `text`.
inline bool WaitForLine(const testing_support::CapturingLogger& logger, int32_t level,
                        const std::string& text, uint32_t timeout_ms = 10000) {
    return testing_support::WaitUntil([&] { return logger.Contains(level, text); }, timeout_ms);
}

inline size_t CountLines(const testing_support::CapturingLogger& logger, int32_t level,
                         const std::string& text) {
    size_t count = 0;
    for (const auto& line : logger.Texts(level))
        if (line == text) ++count;
    return count;
}

inline std::shared_ptr<BaseNamedPipeImpl> MakePipe(const std::u16string& name, bool server,
                                                   bool framed = true,
                                                   base::PipeDataTransform transform = nullptr) {
    return std::make_shared<BaseNamedPipeImpl>(name, server, transform, framed);
}

inline std::string Utf8(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// A server and a client endpoint of one name, connected, with recorders.
struct ConnectedPair {
    explicit ConnectedPair(const char* tag, bool framed = true)
        : name(UniquePipeName(tag)),
          server(MakePipe(name, true, framed)),
          client(MakePipe(name, false, framed)) {
        server_events.Attach(*server);
        client_events.Attach(*client);
        EXPECT_TRUE(server->Start(platform::kInfinite, false));
        EXPECT_TRUE(client->Start(10000, true));
        EXPECT_TRUE(PumpUntil([&] {
            return server_events.connected.size() == 1 && client_events.connected.size() == 1;
        }));
        EXPECT_EQ(server_events.connected, std::vector<int32_t>{0});
        EXPECT_EQ(client_events.connected, std::vector<int32_t>{0});
    }
    ~ConnectedPair() {
        client->Close();
        server->Close();
    }
    std::u16string name;
    std::shared_ptr<BaseNamedPipeImpl> server, client;
    Recorder server_events, client_events;
};

}  // namespace transport_test
