/*
 * Windows versions of the standard-stream calls: input is switched to binary mode, and a windowed
 * program borrows its parent's console only for the output or error streams that have no handle.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "Common/platform/standard_streams.h"

namespace platform {
namespace {

// Null and INVALID_HANDLE_VALUE both mean the stream has no handle.
bool HasHandle(DWORD which) noexcept {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void SetStandardInputBinary() noexcept {
    _setmode(_fileno(stdin), _O_BINARY);
}

void UseParentConsole() noexcept {
    // Redirected streams are inherited even by windowed programs: keep them.
    if (HasHandle(STD_OUTPUT_HANDLE) && HasHandle(STD_ERROR_HANDLE)) return;
    // Without a parent console there is nothing to reopen, so the streams stay as they are.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Only a stream without a handle is reopened on the console, so one redirected stream keeps
    // its redirection.
    if (!HasHandle(STD_OUTPUT_HANDLE)) (void)std::freopen("CONOUT$", "w", stdout);
    if (!HasHandle(STD_ERROR_HANDLE)) (void)std::freopen("CONOUT$", "w", stderr);
}

}  // namespace platform
