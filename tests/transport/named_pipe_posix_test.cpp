// The POSIX backend's own guarantees: the private runtime folder, stale
// socket files, and peers of another user. Native only.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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
    Event stop(true, false);
    int child_result = -1;
    std::thread child_thread([&] { child_result = run_as_nobody(true); });
    const PipeConnect connect = server.Listen(1000, stop);
    child_thread.join();
    EXPECT_EQ(child_result, 1);
    EXPECT_EQ(connect.status, PipeConnect::Status::kTimedOut);
    EXPECT_EQ(connect.refused_peers, 1u);
}

}  // namespace
}  // namespace platform
