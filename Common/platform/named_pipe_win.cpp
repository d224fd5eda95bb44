/*
 * Wraps a Windows named pipe with one server and one client, using overlapped I/O so that each
 * blocking step can be cut short by a stop Event. CreateServer or Open fills the shared State's
 * pipe handle. The server then calls Listen, and after that Read and Write move whole messages.
 * Listen and Read share the read record and event while Write has its own, so one reading thread
 * and one writing thread may each have an operation in flight. A wait that ends early cancels and
 * settles its operation before returning, so the caller's buffer is free on return.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <atomic>
#include <memory>

#include "Common/platform/backend_win.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/wide_win.h"

namespace platform {

namespace {

// PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED
constexpr DWORD kServerOpenMode = 0x40080003;
// FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail with ERROR_ACCESS_DENIED when the name already
// exists, so the server never joins a pipe that another process made first.
static_assert(kServerOpenMode ==
              (PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED));
// PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS
constexpr DWORD kServerPipeMode = 14;
// Message mode makes each Write arrive as one message on the other side, and
// PIPE_REJECT_REMOTE_CLIENTS refuses connections from other machines.
static_assert(kServerPipeMode ==
              (PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS));
// Ten times the largest package in each direction.
constexpr DWORD kPipeBufferSize = 0x140000;
// GENERIC_ALL for the owner rights and LocalSystem, nobody else.
constexpr wchar_t kPipeSddl[] = L"D:(A;;GA;;;OW)(A;;GA;;;SY)";
// No such account alias: the conversion fails as it would on a broken system.
constexpr wchar_t kBrokenSddl[] = L"D:(A;;GA;;;XX)";

// SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION
constexpr DWORD kClientSecurityFlags = 0x00110000;
static_assert(kClientSecurityFlags == (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));

// Test seam set by BreakPipeSecurityForTesting. When it is true, CreateServer converts kBrokenSddl
// and so takes its failure path.
std::atomic<bool> g_break_security{false};

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// Unnamed and initially unsignalled. valid() reports whether both events of State were made.
ScopedHandle NewEvent(bool manual_reset) {
    return ScopedHandle(
        reinterpret_cast<NativeHandle>(::CreateEventW(nullptr, manual_reset, FALSE, nullptr)));
}

// Waits for the operation's event or the stop signal, as the pipe threads do.
WaitResult WaitOperationOrStop(HANDLE operation_event, const Event& stop, DWORD timeout) {
    return WaitObjectOrStop(operation_event, AsHandle(stop.native_handle()), timeout);
}

}  // namespace

struct NamedPipe::State {
    ScopedHandle pipe;
    // Auto-reset events: a successful wait consumes the signal, and ReadFile, WriteFile and
    // ConnectNamedPipe reset the event again when they start.
    ScopedHandle read_event = NewEvent(false);
    ScopedHandle write_event = NewEvent(false);
    // The reading thread's record (connect and reads) and the writing one's.
    OVERLAPPED read_overlapped{};
    OVERLAPPED write_overlapped{};

    HANDLE handle() const noexcept { return AsHandle(pipe.get()); }

    // After CancelIo the operation still owns the record and the buffer until
    // it completes; waiting here lets the caller free both.
    void CancelAndAwait(OVERLAPPED* overlapped) noexcept {
        ::CancelIo(handle());
        // CancelIo cancels only the operations issued by the calling thread, so this must run on
        // the thread that started the operation, as Finish and Listen do. The blocking
        // GetOverlappedResult then returns once the cancelled operation has settled, whatever its
        // result.
        DWORD ignored = 0;
        ::GetOverlappedResult(handle(), overlapped, &ignored, TRUE);
    }

    // ReadFile or WriteFile already issued with `overlapped`; `ok` is its result.
    PipeIo Finish(BOOL ok, OVERLAPPED* overlapped, const Event& stop) noexcept {
        // A synchronous success (ok TRUE) skips the wait but still reads the byte count below.
        PipeIo io;
        if (!ok) {
            const DWORD error = ::GetLastError();
            // In message mode, a message longer than the buffer fails here with ERROR_MORE_DATA
            // when it completes at once. When it was pending, it fails at GetOverlappedResult
            // instead.
            if (error != ERROR_IO_PENDING) {
                io.status = PipeIo::Status::kFailed;
                io.error = error;
                return io;
            }
            // No timeout here: only the stop event ends a pending read or write early.
            const WaitResult wait = WaitOperationOrStop(overlapped->hEvent, stop, kInfinite);
            if (wait != WaitResult::kSignalled) {
                CancelAndAwait(overlapped);
                io.status = wait == WaitResult::kStopped ? PipeIo::Status::kStopped
                                                         : PipeIo::Status::kWaitFailed;
                io.wait_result = wait;
                return io;
            }
        }
        DWORD transferred = 0;
        // bWait is FALSE because the event has already fired, or the call completed at once.
        if (!::GetOverlappedResult(handle(), overlapped, &transferred, FALSE)) {
            io.status = PipeIo::Status::kResultFailed;
            io.error = ::GetLastError();
            return io;
        }
        io.status = PipeIo::Status::kCompleted;
        io.bytes = transferred;
        return io;
    }
};

NamedPipe::NamedPipe() : state_(std::make_unique<State>()) {}

// Close releases the pipe handle first, and the events go with State afterwards.
NamedPipe::~NamedPipe() {
    Close();
}

// True when both events exist. It says nothing about the pipe, which is_open reports.
bool NamedPipe::valid() const noexcept {
    return state_->read_event.is_valid() && state_->write_event.is_valid();
}

bool NamedPipe::is_open() const noexcept {
    return state_->pipe.is_valid();
}

PipeCreate NamedPipe::CreateServer(std::u16string_view path) {
    PipeCreate result;
    PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            g_break_security ? kBrokenSddl : kPipeSddl, SDDL_REVISION_1, &raw_descriptor,
            nullptr)) {
        // No fallback to the default security: that would let everyone in.
        const DWORD error = ::GetLastError();
        // A failed call with no last error becomes ERROR_INVALID_PARAMETER, so a failure never
        // reports 0, the success code.
        result.security_error = error != 0 ? error : ERROR_INVALID_PARAMETER;
        result.error = result.security_error;
        return result;
    }
    // Freed by LocalFree when CreateServer returns, after CreateNamedPipeW has applied it.
    const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw_descriptor);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.get();
    attributes.bInheritHandle = FALSE;

    const std::wstring name = ToWide(path);
    // Allows one instance at most, uses equal in and out buffer sizes, and passes 0 for the
    // default timeout that waiting clients use.
    HANDLE pipe = ::CreateNamedPipeW(name.c_str(), kServerOpenMode, kServerPipeMode, 1,
                                     kPipeBufferSize, kPipeBufferSize, 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        result.error = ::GetLastError();
        return result;
    }
    state_->pipe.reset(reinterpret_cast<NativeHandle>(pipe));
    result.ok = true;
    return result;
}

uint32_t NamedPipe::Open(std::u16string_view path) {
    const std::wstring name = ToWide(path);
    // Identification only: a server that is not who it should be (one that
    // took the name first) learns who we are but cannot act as us.
    HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | kClientSecurityFlags, nullptr);
    // Commonly ERROR_FILE_NOT_FOUND when no server exists, and ERROR_PIPE_BUSY when the single
    // instance already has a client.
    if (pipe == INVALID_HANDLE_VALUE) return ::GetLastError();
    state_->pipe.reset(reinterpret_cast<NativeHandle>(pipe));
    return 0;
}

PipeConnect NamedPipe::Listen(uint32_t timeout_ms, const Event& stop) {
    PipeConnect result;
    // Uses the reading thread's record and event, so Listen must not overlap a Read on this pipe.
    OVERLAPPED* overlapped = &state_->read_overlapped;
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = AsHandle(state_->read_event.get());
    if (::ConnectNamedPipe(state_->handle(), overlapped)) {
        result.status = PipeConnect::Status::kConnected;
        return result;
    }
    const DWORD error = ::GetLastError();
    // A client connected between CreateServer and Listen. The event is not signalled in this case,
    // so waiting would last until the timeout.
    if (error == ERROR_PIPE_CONNECTED) {
        result.status = PipeConnect::Status::kAlreadyConnected;
        return result;
    }
    if (error != ERROR_IO_PENDING) {
        result.error = error;
        return result;
    }
    const WaitResult wait = WaitOperationOrStop(overlapped->hEvent, stop, timeout_ms);
    if (wait == WaitResult::kSignalled) {
        result.status = PipeConnect::Status::kConnected;
        return result;
    }
    // Timeout, stop and wait failure all leave the connect pending, so it is cancelled and settled
    // before the record is reused.
    state_->CancelAndAwait(overlapped);
    if (wait == WaitResult::kTimedOut)
        result.status = PipeConnect::Status::kTimedOut;
    else if (wait == WaitResult::kStopped)
        result.status = PipeConnect::Status::kStopped;
    else
        result.status = PipeConnect::Status::kWaitFailed;
    return result;
}

PipeIo NamedPipe::Read(void* buffer, uint32_t size, const Event& stop) {
    // Clearing the record zeroes the offsets and status fields for the new operation.
    OVERLAPPED* overlapped = &state_->read_overlapped;
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = AsHandle(state_->read_event.get());
    DWORD ignored = 0;
    const BOOL ok = ::ReadFile(state_->handle(), buffer, size, &ignored, overlapped);
    return state_->Finish(ok, overlapped, stop);
}

PipeIo NamedPipe::Write(const void* data, uint32_t size, const Event& stop) {
    OVERLAPPED* overlapped = &state_->write_overlapped;
    *overlapped = OVERLAPPED{};
    overlapped->hEvent = AsHandle(state_->write_event.get());
    DWORD ignored = 0;
    const BOOL ok = ::WriteFile(state_->handle(), data, size, &ignored, overlapped);
    return state_->Finish(ok, overlapped, stop);
}

uint32_t NamedPipe::PeerProcessId() const noexcept {
    ULONG pid = 0;
    // 0 doubles as the failure value. The call asks the server end for its client's id.
    if (!::GetNamedPipeClientProcessId(state_->handle(), &pid)) return 0;
    return static_cast<uint32_t>(pid);
}

// Server side: drops the client, discarding data it has not read, and leaves the handle ready for
// another Listen.
void NamedPipe::Disconnect() noexcept {
    ::DisconnectNamedPipe(state_->handle());
}

void NamedPipe::Close() noexcept {
    // Only the handle is closed. The events stay, so the same object can create or open a pipe
    // again.
    state_->pipe.reset();
}

void BreakPipeSecurityForTesting(bool broken) noexcept {
    g_break_security = broken;
}

std::u16string NamedPipe::NativePath(std::u16string_view path) {
    return std::u16string(path);
}

}  // namespace platform
