// libFuzzer target: arbitrary bytes become the messages a peer writes on a
// real pipe (a SEQPACKET socket pair through the OS layer); a client
// endpoint reads them. Its deliveries and the code of its broken event
// are checked against what the framing rules say they must be.
//
// Input: byte 0 bit 0 = framed; then messages, each a 1-byte length (the
// rest of the input if it runs short) and that many bytes; a length byte
// of 255 stands for a 4-byte header made of the next 4 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/log/log_level.h"
#include "Common/platform/little_endian.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "tests/support/capturing_logger.h"

namespace {

std::vector<std::string> SplitMessages(const uint8_t* data, size_t size) {
    std::vector<std::string> messages;
    size_t at = 0;
    while (at < size) {
        size_t length = data[at++];
        if (length == 255) length = 4;
        if (length > size - at) length = size - at;
        messages.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return messages;
}

struct Expected {
    std::vector<std::string> packages;
    int32_t broken = 109;
};

// What the framing rules make of these messages, the peer leaving after.
Expected Predict(const std::vector<std::string>& messages, bool framed) {
    Expected expected;
    size_t i = 0;
    while (i < messages.size()) {
        uint32_t limit = base::kMaxPipePackageSize;
        if (framed) {
            const std::string& header = messages[i++];
            if (header.size() > 4) return expected.broken = 234, expected;
            if (header.size() != 4) return expected.broken = 1364, expected;
            limit = platform::LoadLe32(header.data());
            if (limit > base::kMaxPipePackageSize) return expected.broken = 1364, expected;
            if (i == messages.size()) break;
        }
        const std::string& body = messages[i++];
        if (body.size() > limit) return expected.broken = 234, expected;
        if (!body.empty()) expected.packages.push_back(body);
    }
    return expected;
}

struct Outcome {
    std::vector<std::string> packages;
    std::vector<int32_t> broken;
    std::vector<int32_t> connected;
    void OnRecv(std::shared_ptr<base::BaseNamedPipe>, const std::string& bytes) {
        packages.push_back(bytes);
    }
    void OnBroken(std::shared_ptr<base::BaseNamedPipe>, int32_t error) { broken.push_back(error); }
    void OnConnected(std::shared_ptr<base::BaseNamedPipe>, int32_t error) {
        connected.push_back(error);
    }
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pipe_reader_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testing_support::CapturingLogger quiet(7);  // nothing enabled
    if (size == 0) return 0;
    const bool framed = (data[0] & 1) != 0;
    const std::vector<std::string> messages = SplitMessages(data + 1, size - 1);
    const Expected expected = Predict(messages, framed);

    const std::u16string name = u"pipe_reader_fuzz";
    platform::NamedPipe server;
    platform::Event stop{true, false};  // the stop signal: manual reset
    if (!server.CreateServer(base::BaseNamedPipeImpl::FullPipePath(name)).ok)
        Fail("cannot create the pipe");
    auto client = std::make_shared<base::BaseNamedPipeImpl>(name, false, nullptr, framed);
    Outcome outcome;
    using base::detail_for_signals::make_key;
    using base::detail_for_signals::make_slot;
    client->RecvSignal().connect_custom(make_key(&Outcome::OnRecv, &outcome),
                                        make_slot(&Outcome::OnRecv, &outcome));
    client->BrokenSignal().connect_custom(make_key(&Outcome::OnBroken, &outcome),
                                          make_slot(&Outcome::OnBroken, &outcome));
    client->ConnectedSignal().connect_custom(make_key(&Outcome::OnConnected, &outcome),
                                             make_slot(&Outcome::OnConnected, &outcome));
    if (!client->Start(5000, true)) Fail("client did not connect");
    const platform::PipeConnect connect = server.Listen(5000, stop);
    if (connect.status != platform::PipeConnect::Status::kAlreadyConnected &&
        connect.status != platform::PipeConnect::Status::kConnected)
        Fail("server saw no client");
    for (const std::string& message : messages)
        if (server.Write(message.data(), static_cast<uint32_t>(message.size()), stop).status !=
            platform::PipeIo::Status::kCompleted)
            break;  // the reader has ended the connection
    server.Close();

    const uint32_t started = platform::TickCount();
    while (outcome.broken.empty()) {
        base::AsyncTaskMgr().RunMainThreadTasks();
        if (platform::TickCount() - started > 10000) Fail("no broken event");
        platform::YieldThread();
    }
    client->Close();
    base::AsyncTaskMgr().RunMainThreadTasks();

    if (outcome.connected != std::vector<int32_t>{0}) Fail("connected event");
    if (outcome.broken.size() != 1 || outcome.broken[0] != expected.broken)
        Fail("broken event code");
    if (outcome.packages != expected.packages) Fail("delivered packages");
    return 0;
}
