// The POSIX backend's own guarantees: the private runtime folder, stale
// socket files, and peers of another user. Native only.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Common/platform/named_pipe.h"
#include "Common/platform/text_convert.h"
#include "tests/transport/pipe_test_names.h"
#include "tests/transport/posix_test_support.h"

namespace platform {
namespace {

using transport_test::UniquePipePath;

std::string SocketFile(const std::u16string& pipe_path) {
    return Utf16ToUtf8(NamedPipe::NativePath(pipe_path));
}

TEST(PipePosix, SocketLivesInThePrivateRuntimeFolder) {
    RuntimeFolder folder;
    const std::u16string path = UniquePipePath("where");
    EXPECT_EQ(SocketFile(path), folder.path() + "/" + Utf16ToUtf8(path.substr(9)));
    NamedPipe server;
    ASSERT_TRUE(server.CreateServer(path).ok);
    struct stat info {};
    ASSERT_EQ(::stat(SocketFile(path).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    server.Close();
    EXPECT_NE(::stat(SocketFile(path).c_str(), &info), 0);  // removed with the server
}

// The names in `folder`, "." and ".." aside.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// A server that ends takes its socket and lock files with it, so a runtime
// folder shared by many runs does not fill up; a name still held stays
// refused, and neither a refused server nor a client removes anything.
TEST(PipePosix, EndedServerLeavesNoFilesBehind) {
    RuntimeFolder folder;
    const std::u16string path = UniquePipePath("files");
    const std::string socket_file = SocketFile(path);
    const std::string lock_file = socket_file + ".lock";
    using Names = std::vector<std::string>;
    {
        NamedPipe server;
        ASSERT_TRUE(server.CreateServer(path).ok);
        EXPECT_EQ(::access(lock_file.c_str(), F_OK), 0);
        for (int attempt = 0; attempt < 2; ++attempt) {
            NamedPipe refused;
            const PipeCreate again = refused.CreateServer(path);
            EXPECT_FALSE(again.ok);
            EXPECT_EQ(again.error, kErrorAccessDenied) << attempt;
        }
        {
            NamedPipe client;
            EXPECT_EQ(client.Open(path), 0u);
        }
        Names held = Entries(folder.path());
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, (Names{socket_file.substr(folder.path().size() + 1),
                               lock_file.substr(folder.path().size() + 1)}));
    }
    EXPECT_EQ(Entries(folder.path()), Names{});
    // The name is free again, and a Close leaves nothing either.
    for (int round = 0; round < 3; ++round) {
        NamedPipe next;
        ASSERT_TRUE(next.CreateServer(path).ok) << round;
        NamedPipe refused;
        EXPECT_EQ(refused.CreateServer(path).error, kErrorAccessDenied) << round;
        next.Close();
        EXPECT_EQ(Entries(folder.path()), Names{}) << round;
    }
}

TEST(PipePosix, FolderOpenToOthersIsRefused) {
    RuntimeFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::u16string path = UniquePipePath("open");
    NamedPipe server, client;
    const PipeCreate created = server.CreateServer(path);
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.error, kErrorAccessDenied);
    EXPECT_EQ(client.Open(path), kErrorAccessDenied);
}

TEST(PipePosix, StaleSocketOfADeadServerIsReplaced) {
    RuntimeFolder folder;
    const std::u16string path = UniquePipePath("stale");
    {
        // A server that died without cleaning up leaves its socket file.
        int fd = -1;
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, SocketFile(path).c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    NamedPipe server, client;
    ASSERT_TRUE(server.CreateServer(path).ok);
    EXPECT_EQ(client.Open(path), 0u);
}

TEST(PipePosix, ClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    RuntimeFolder folder;
    const std::u16string path = UniquePipePath("uid");
    NamedPipe server;
    ASSERT_TRUE(server.CreateServer(path).ok);
    const std::string socket_file = SocketFile(path);

    const auto run_as_nobody = [&](bool folder_open) {
        return ConnectAsNobody(socket_file, folder_open);
    };

    // Folder and socket closed to others: the kernel refuses the connect.
    EXPECT_EQ(run_as_nobody(false), 0);

    // Opened up by mistake: the server still turns the peer away by its uid.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_file.c_str(), 0666), 0);
    // Listen says so at once, with who it was, and listens on after it.
    Event stop(true, false);
    int child_result = -1;
    pid_t nobody = 0;
    std::thread child_thread([&] { child_result = ConnectAsNobody(socket_file, true, &nobody); });
    const PipeConnect connect = server.Listen(10000, stop);
    child_thread.join();
    EXPECT_EQ(child_result, 1);
    EXPECT_EQ(connect.status, PipeConnect::Status::kRefused);
    EXPECT_EQ(connect.refused_peers, 1u);
    EXPECT_EQ(connect.refused_uid, 65534u);
    EXPECT_EQ(connect.refused_pid, static_cast<uint32_t>(nobody));
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    NamedPipe client;
    ASSERT_EQ(client.Open(path), 0u);
    EXPECT_EQ(server.Listen(1000, stop).status, PipeConnect::Status::kAlreadyConnected);
    EXPECT_EQ(server.PeerProcessId(), static_cast<uint32_t>(::getpid()));
}

}  // namespace
}  // namespace platform
