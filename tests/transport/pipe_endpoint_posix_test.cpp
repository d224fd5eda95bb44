// Endpoint cases that need the POSIX backend's hands: a peer that stops
// reading while it keeps writing (one write fails, the connection lives
// on), a peer of another user, and a runtime folder that is not private.
// Native only.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Common/platform/named_pipe.h"
#include "tests/transport/pipe_endpoint_support.h"
#include "tests/transport/posix_test_support.h"

namespace transport_test {
namespace {

using base::kLevelError;
using testing_support::CapturingLogger;

std::string SocketFile(const std::u16string& name) {
    return Utf8(platform::NamedPipe::NativePath(BaseNamedPipeImpl::FullPipePath(name)));
}

bool SendMessage(int fd, const std::string& message) {
    return ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(message.size());
}

TEST(PipeEndpointPosix, WriteFailureLeavesLaterPackagesForTheNextConnection) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("wfail");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    int fd = -1;
    ASSERT_EQ(platform::RawConnect(SocketFile(name), fd), 0);
    ASSERT_TRUE(PumpUntil([&] { return events.connected.size() == 1; }));

    ::shutdown(fd, SHUT_RD);  // our writes to it fail from now on
    EXPECT_TRUE(server->SendData("dropped", false));
    ASSERT_TRUE(WaitForLine(log, kLevelError, "write failed error=232"));
    ASSERT_TRUE(WaitForLine(log, base::kLevelNotice, Utf8(name) + " exit write thread"));
    EXPECT_TRUE(server->SendData("kept 1", false));
    EXPECT_TRUE(server->SendData("kept 2", false));
    EXPECT_EQ(server->QueuedPackages(), 2u);

    // The connection itself is still up: the peer's packages arrive.
    ASSERT_TRUE(SendMessage(fd, std::string("\x08\0\0\0", 4)));
    ASSERT_TRUE(SendMessage(fd, "still up"));
    ASSERT_TRUE(PumpUntil([&] { return events.received.size() == 1; }));
    EXPECT_EQ(events.received[0], "still up");
    EXPECT_TRUE(server->IsConnected());
    EXPECT_EQ(server->QueuedPackages(), 2u);

    ::close(fd);
    ASSERT_TRUE(PumpUntil([&] { return events.broken.size() == 1; }));
    auto client = MakePipe(name, false);
    Recorder client_events;
    client_events.Attach(*client);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(PumpUntil([&] { return client_events.received.size() == 2; }));
    EXPECT_EQ(client_events.received, (std::vector<std::string>{"kept 1", "kept 2"}));
    client->Close();
    server->Close();
}

// A peer of another user is turned away as it comes, with a WARNING that
// names it, and the server goes on listening for our own.
TEST(PipeEndpointPosix, ClientOfAnotherUserIsRefusedAndLogged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    CapturingLogger log;
    platform::RuntimeFolder folder;
    const std::u16string name = UniquePipeName("uid");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    // Even with the folder opened up by mistake, the uid decides.
    const std::string socket_file = SocketFile(name);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_file.c_str(), 0666), 0);
    pid_t nobody = 0;
    EXPECT_EQ(platform::ConnectAsNobody(socket_file, true, &nobody), 1);
    const std::string warning = Utf8(name) +
                                " refused 1 client(s) of another user, the last uid 65534 pid " +
                                std::to_string(nobody);
    ASSERT_TRUE(WaitForLine(log, base::kLevelWarning, warning));
    PumpFor(50);
    EXPECT_TRUE(events.connected.empty());
    // Our own user is served.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    auto client = MakePipe(name, false);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(PumpUntil([&] { return events.connected.size() == 1; }));
    EXPECT_EQ(events.connected[0], 0);
    EXPECT_EQ(server->PeerProcessId(), static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(log.Texts(base::kLevelWarning), std::vector<std::string>{warning});
    client->Close();
    server->Close();
}

// The runtime folder must be a folder of ours, closed to group and world,
// and not a link: anything else makes the server's start fail with an
// ERROR that names the folder, its owner and its mode. A missing one is
// made, mode 0700.
TEST(PipeEndpointPosix, RuntimeFolderNotPrivateIsRefusedAndNamed) {
    const bool root = ::geteuid() == 0;
    const std::string uid = std::to_string(::getuid());
    const struct {
        const char* name;
        mode_t mode;
        bool other_owner;  // needs root
        bool link;         // a link to a private folder of ours
        bool missing;
        const char* described;  // owner and mode as the line gives them; null: served
    } table[] = {
        {"private", 0700, false, false, false, nullptr},
        {"missing", 0700, false, false, true, nullptr},
        {"group", 0750, false, false, false, "owner <uid>, mode 0750;"},
        {"world", 0703, false, false, false, "owner <uid>, mode 0703;"},
        {"other owner", 0700, true, false, false, "owner 65534, mode 0700;"},
        {"link", 0700, false, true, false, "owner <uid>, mode 0777, a symbolic link;"},
    };
    for (const auto& row : table) {
        if (row.other_owner && !root) {
            std::cout << "skipped \"" << row.name << "\": needs root to chown\n";
            continue;
        }
        CapturingLogger log;
        platform::RuntimeFolder base;
        const std::string target = base.path() + "/target";
        const std::string folder = base.path() + "/rt";
        if (row.link) {
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
        } else if (!row.missing) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
            if (row.other_owner) {
                ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            }
        }
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        const std::u16string name = UniquePipeName("folder");
        auto server = MakePipe(name, true);
        const bool started = server->Start(platform::kInfinite, false);
        EXPECT_EQ(started, row.described == nullptr) << row.name;
        if (row.described == nullptr) {
            struct stat info {};
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << row.name;
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << row.name;
            EXPECT_EQ(info.st_mode & 0777, 0700u) << row.name;
        } else {
            std::string described = row.described;
            if (const size_t at = described.find("<uid>"); at != std::string::npos)
                described.replace(at, 5, uid);
            const std::string expected = Utf8(name) + " runtime folder " + folder +
                                         " refused: " + described +
                                         " it must be a folder of user " + uid + " with mode 0700";
            EXPECT_TRUE(log.Contains(base::kLevelError, expected))
                << row.name << ": " << testing::PrintToString(log.Texts(base::kLevelError));
            // Nothing was made in a refused folder.
            EXPECT_NE(::access((folder + "/" + Utf8(name)).c_str(), F_OK), 0) << row.name;
        }
        server->Close();
    }
}

}  // namespace
}  // namespace transport_test
