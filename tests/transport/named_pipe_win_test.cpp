// The Windows backend's own guarantees, read back from the system: the
// pipe's DACL, and the identification-only level a client grants the
// server it opens. Windows (Wine) only.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Common/platform/named_pipe.h"
#include "tests/transport/pipe_test_names.h"

namespace platform {
namespace {

using transport_test::UniquePipePath;

std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text)) return "?";
    std::string result = text;
    ::LocalFree(text);
    return result;
}

// The pipe grants everything to the owner rights and to LocalSystem, and
// nothing to anyone else.
TEST(PipeWin, DaclGrantsOnlyTheOwnerAndSystem) {
    const std::u16string path = UniquePipePath("dacl");
    NamedPipe server;
    ASSERT_TRUE(server.CreateServer(path).ok);
    HANDLE client = ::CreateFileW(Wide(path).c_str(), READ_CONTROL | GENERIC_READ | GENERIC_WRITE,
                                  0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << ::GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null DACL lets everyone in";
    std::vector<std::pair<std::string, bool>> aces;  // SID, grants everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &raw));
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        // Generic rights as given, or as the system mapped them for a pipe.
        const bool all = ace->Mask == GENERIC_ALL || ace->Mask == FILE_ALL_ACCESS;
        aces.emplace_back(SidText(&ace->SidStart), all);
    }
    ::LocalFree(descriptor);
    ::CloseHandle(client);
    std::sort(aces.begin(), aces.end());
    // S-1-3-4: owner rights; S-1-5-18: LocalSystem.
    const std::vector<std::pair<std::string, bool>> expected = {{"S-1-3-4", true},
                                                                {"S-1-5-18", true}};
    EXPECT_EQ(aces, expected);
}

// The impersonation level a server gets of a client that opened its pipe
// with `open` and wrote one message.
SECURITY_IMPERSONATION_LEVEL LevelGranted(const std::function<bool(const std::u16string&)>& open) {
    const std::u16string path = UniquePipePath("sqos");
    HANDLE server = ::CreateNamedPipeW(Wide(path).c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                       4096, 4096, 0, nullptr);
    EXPECT_NE(server, INVALID_HANDLE_VALUE);
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    if (server == INVALID_HANDLE_VALUE) return level;
    if (open(path)) {
        char byte = 0;
        DWORD read = 0;
        EXPECT_TRUE(::ReadFile(server, &byte, 1, &read, nullptr));
        EXPECT_TRUE(::ImpersonateNamedPipeClient(server)) << ::GetLastError();
        HANDLE token = nullptr;
        if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
            DWORD size = 0;
            EXPECT_TRUE(
                ::GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size));
            ::CloseHandle(token);
        } else {
            ADD_FAILURE() << "no impersonation token: " << ::GetLastError();
        }
        ::RevertToSelf();
    }
    ::CloseHandle(server);
    return level;
}

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Our client lets the server identify it, nothing more; a plain open (the
// system's default) would let it act as us.
TEST(PipeWin, ClientGrantsIdentificationOnly) {
    // Measured with Wine 8: the server gets SecurityImpersonation whatever
    // the client asked for, so only Windows can show the difference.
    if (UnderWine()) GTEST_SKIP() << "Wine grants impersonation whatever the client asks for";
    NamedPipe ours;
    const SECURITY_IMPERSONATION_LEVEL ours_level = LevelGranted([&](const std::u16string& path) {
        if (ours.Open(path) != 0) return false;
        Event stop(true, false);
        const char byte = 'x';
        return ours.Write(&byte, 1, stop).status == PipeIo::Status::kCompleted;
    });
    EXPECT_EQ(ours_level, SecurityIdentification);

    HANDLE plain = INVALID_HANDLE_VALUE;
    const SECURITY_IMPERSONATION_LEVEL plain_level = LevelGranted([&](const std::u16string& path) {
        plain = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        return plain != INVALID_HANDLE_VALUE &&
               ::WriteFile(plain, "x", 1, &written, nullptr) != FALSE;
    });
    if (plain != INVALID_HANDLE_VALUE) ::CloseHandle(plain);
    EXPECT_EQ(plain_level, SecurityImpersonation);
}

}  // namespace
}  // namespace platform
