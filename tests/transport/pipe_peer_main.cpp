// The other process of the cross-process pipe tests.
//   pipe_peer echo-client NAME   connect, send every package back, exit 0
//                                when the server goes (2: never connected)
//   pipe_peer server NAME        serve NAME until a client sends "quit",
//                                then exit 0 (4: could not create the pipe)
// Gives up after 60 s (exit 3).
#include <cstring>
#include <memory>
#include <string>

#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "tests/support/wait_until.h"

namespace {

struct Peer {
    void OnRecv(std::shared_ptr<base::BaseNamedPipe> pipe, const std::string& bytes) {
        if (echo) {
            pipe->SendData(bytes, false);
        } else if (bytes == "quit") {
            done = true;
        }
    }
    void OnBroken(std::shared_ptr<base::BaseNamedPipe>, int32_t) {
        if (echo) done = true;
    }
    bool echo = false;
    bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const bool echo = std::strcmp(argv[1], "echo-client") == 0;
    const std::u16string name = platform::Utf8ToUtf16(argv[2]);
    auto pipe = std::make_shared<base::BaseNamedPipeImpl>(name, !echo, nullptr, true);
    Peer peer;
    peer.echo = echo;
    using base::detail_for_signals::make_key;
    using base::detail_for_signals::make_slot;
    pipe->RecvSignal().connect_custom(make_key(&Peer::OnRecv, &peer),
                                      make_slot(&Peer::OnRecv, &peer));
    pipe->BrokenSignal().connect_custom(make_key(&Peer::OnBroken, &peer),
                                        make_slot(&Peer::OnBroken, &peer));
    if (echo) {
        if (!pipe->Start(10000, true)) return 2;
    } else if (!pipe->Start(platform::kInfinite, false)) {
        return 4;
    }
    const bool done = testing_support::WaitUntil(
        [&] {
            base::AsyncTaskMgr().RunMainThreadTasks();
            return peer.done;
        },
        60000);
    if (!done) return 3;
    pipe->Close();
    return 0;
}
