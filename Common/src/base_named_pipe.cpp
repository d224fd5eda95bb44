/*
 * Runs one endpoint of a local named pipe. Start creates the server pipe and launches a read
 * thread. That thread connects (a server listens, a client retries opening), starts a write thread
 * for each connection, and reads packages until the connection ends; a server then listens for the
 * next client, while a client's read thread exits. Received packages wait in a backlog and reach
 * the slots on the host's main thread through the task manager. Sent packages go into a queue,
 * counted by a semaphore, that the write thread drains. `stop_flag_` and `stop_event_` end
 * everything on Close, and `writer_quit_` ends only the current connection's writer.
 */
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "Common/log/log.h"
#include "Common/platform/little_endian.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_for_testing.h"
#include "Common/src/base_named_pipe_impl.h"

namespace base {

namespace {

using IoStatus = platform::PipeIo::Status;
using ConnectStatus = platform::PipeConnect::Status;

constexpr char16_t kPipePrefix[] = u"\\\\.\\pipe\\";
constexpr size_t kPipePrefixLength = 9;
constexpr char16_t kNamePrefix[] = u"echo_base_pipe";
// Pause after a server's client connects, before the first read.
constexpr uint32_t kServerSettleMs = 100;
// A client's pause between two attempts to open the pipe.
constexpr uint32_t kClientRetryMs = 100;

// Test hooks: how many upcoming read or write thread starts should fail.
// FailPipeThreadStartsForTesting sets them, and StartThread consumes them.
std::atomic<int> g_failing_read_thread_starts{0};
std::atomic<int> g_failing_write_thread_starts{0};

// When a planned failure is taken, the start reports failure without creating a thread, just as a
// real start failure would. Callers take the same cleanup path either way.
bool StartThread(platform::Thread& thread, std::atomic<int>& planned_failures,
                 std::function<void()> body) {
    if (platform::TakePlannedFailure(planned_failures)) return false;
    return thread.Start(std::move(body));
}

// What a failed server creation's error means here, for its log line.
const char* CreateErrorMeaning(const platform::PipeCreate& created) noexcept {
    // A security-descriptor failure has its own log line in Start, so no extra meaning is added
    // here.
    if (created.security_error != 0) return "";
    // The one instance is someone else's: another server holds the name.
    if (created.error == platform::kErrorAccessDenied || created.error == platform::kErrorPipeBusy)
        return " (the name is held by another server)";
    return "";
}

}  // namespace

void FailPipeThreadStartsForTesting(int read_threads, int write_threads) noexcept {
    g_failing_read_thread_starts = read_threads;
    g_failing_write_thread_starts = write_threads;
}

// A name that already carries the pipe prefix is used unchanged. Otherwise the prefix and
// `kNamePrefix` go in front, so u"abc" becomes the prefix followed by u"echo_base_pipeabc".
std::u16string BaseNamedPipeImpl::FullPipePath(const std::u16string& name) {
    if (name.size() >= kPipePrefixLength && name.compare(0, kPipePrefixLength, kPipePrefix) == 0)
        return name;
    return kPipePrefix + (kNamePrefix + name);
}

BaseNamedPipeImpl::BaseNamedPipeImpl(const std::u16string& pipe_name, bool is_server,
                                     PipeDataTransform transform, bool framed)
    : pipe_name_(pipe_name),
      name_utf8_(platform::Utf16ToUtf8(pipe_name)),
      is_server_(is_server),
      framed_(framed),
      transform_(transform) {
    // The endpoint is still built, but Start refuses an empty name.
    if (pipe_name_.empty()) ZLOG_ERROR("pipe_name is invalid");
}

BaseNamedPipeImpl::~BaseNamedPipeImpl() {
    Close();
    // The queued packages, the lock and the signals go with the members.
}

size_t BaseNamedPipeImpl::QueuedPackages() const {
    // Locked because the write thread pops from the queue concurrently.
    std::lock_guard<platform::CriticalSection> lock(queue_lock_);
    return send_queue_.size();
}

bool BaseNamedPipeImpl::Start(uint32_t timeout, bool wait) {
    // Once per endpoint, and never after Close.
    if (pipe_name_.empty() || state() != PipeState::Idle || stop_flag_.load() != 0) return false;
    ZLOG_TRACE("%s Pipe:%s", is_server_ ? "Create" : "Connect", name());
    // Threads waiting on objects that do not exist would spin or never wake.
    if (!send_semaphore_.valid() || !stop_event_.valid() || !pipe_.valid()) {
        ZLOG_ERROR("%s create pipe sync objects failed", name());
        return false;
    }
    connect_timeout_ = timeout;

    if (is_server_) {
        // The server's pipe is created here on the caller's thread, so a name already held is
        // reported by Start itself. A client opens its pipe later, on the read thread.
        const platform::PipeCreate created = pipe_.CreateServer(FullPipePath(pipe_name_));
        if (!created.ok) {
            // Never the default security instead: it would let everyone in.
            if (created.security_error != 0)
                ZLOG_ERROR("Failed to create security descriptor, error: %d",
                           static_cast<int>(created.security_error));
            if (!created.refusal.empty()) ZLOG_ERROR("%s %s", name(), created.refusal.c_str());
            ZLOG_ERROR("Create pipe %s failed, error: %lu%s", name(),
                       static_cast<unsigned long>(created.error), CreateErrorMeaning(created));
            return false;
        }
    }
    // The event is made only for waiting starts. ConnectEnded signals it if it exists.
    if (wait && !sync_event_) {
        auto event = std::make_unique<platform::Event>(false, false);
        if (!event->valid()) {
            ZLOG_ERROR("create sync event failed");
            pipe_.Close();
            return false;
        }
        sync_event_ = std::move(event);
    }

    // The route pairs a weak reference to this endpoint with the backlog. It is shared so that
    // queued deliveries can keep it alive after the endpoint is gone.
    if (!receive_route_)
        receive_route_ = std::make_shared<ReceiveRoute>(ReceiveRoute{weak_from_this(), backlog_});
    set_state(PipeState::Connecting);
    // On failure, the pipe is closed and the state goes back to Idle, which allows a retry.
    if (!StartThread(read_thread_, g_failing_read_thread_starts, [this] { ReadThread(); })) {
        ZLOG_ERROR("%s start read thread failed", name());
        pipe_.Close();
        set_state(PipeState::Idle);
        return false;
    }
    if (!wait) return true;
    // The result comes from the state that ConnectEnded set before signalling. A time-out leaves
    // Connecting, which returns false.
    sync_event_->Wait(timeout);
    return state() == PipeState::Connected;
}

bool BaseNamedPipeImpl::SendData(const char* data, uint32_t size, bool urgent) {
    if (data == nullptr || size == 0) {
        ZLOG_ERROR("SendData error, input param is invalid");
        return false;
    }
    // The size is checked before a spare buffer is taken and filled. The string overload checks it
    // again for direct callers.
    if (size > kMaxPipePackageSize) {
        ZLOG_ERROR("SendData error, data size:%u too large", static_cast<unsigned>(size));
        return false;
    }
    // Into the buffer of a package written before: a steady flow of
    // packages allocates nothing.
    std::string package;
    {
        std::lock_guard<platform::CriticalSection> lock(queue_lock_);
        package = send_spares_.Take();
    }
    package.assign(data, size);
    return SendData(std::move(package), urgent);
}

bool BaseNamedPipeImpl::SendData(std::string data, bool urgent) {
    if (data.empty()) return false;
    const size_t size = data.size();
    // No write thread will ever take it.
    if (stop_flag_.load() != 0) {
        ZLOG_ERROR("SendData error, %s closed, size:%u", name(), static_cast<unsigned>(size));
        return false;
    }
    if (size > kMaxPipePackageSize) {
        ZLOG_ERROR("SendData error, data size:%u too large", static_cast<unsigned>(size));
        return false;
    }
    ZLOG_TRACE("SendData %s size=%u", name(), static_cast<unsigned>(size));
    size_t queued = 0;
    {
        std::lock_guard<platform::CriticalSection> lock(queue_lock_);
        // A package the semaphore cannot count would never be woken for.
        if (send_semaphore_.Release(1)) {
            if (urgent)
                send_queue_.push_front(std::move(data));
            else
                send_queue_.push_back(std::move(data));
            // This count is the target that WaitForQueuedSent compares with `settled_total_`.
            ++queued_total_;
            return true;
        }
        queued = send_queue_.size();
    }
    ZLOG_ERROR("SendData error, send queue full, queued:%u size:%u", static_cast<unsigned>(queued),
               static_cast<unsigned>(size));
    return false;
}

bool BaseNamedPipeImpl::WaitForQueuedSent(uint32_t timeout_ms) {
    // Only packages queued before this call are waited for. Later ones do not extend the wait.
    const uint64_t target = queued_total_.load();
    const uint32_t start = platform::TickCount();
    while (settled_total_.load() < target) {
        // Unsigned tick subtraction keeps the elapsed time right across a tick-count wrap. The
        // loop polls every 1 ms.
        if (!IsConnected() || platform::TickCount() - start >= timeout_ms) return false;
        platform::SleepMs(1);
    }
    return true;
}

void BaseNamedPipeImpl::Close() {
    // The exchange lets only the first Close do the work. Later calls, and calls from the
    // destructor, return at once.
    if (stop_flag_.exchange(1) != 0) return;
    // The stop event wakes both threads out of their listen, read, write and semaphore waits
    // before the joins.
    stop_event_.Set();
    if (read_thread_.started()) {
        // The read thread is joined first because it may itself be joining or starting the write
        // thread. Assigning a fresh Thread makes `started()` false.
        read_thread_.Join(platform::kInfinite);
        read_thread_ = platform::Thread();
    }
    if (write_thread_.started()) {
        write_thread_.Join(platform::kInfinite);
        write_thread_ = platform::Thread();
    }
    // The event is released only after both threads are gone, since the read thread signals it.
    sync_event_.reset();
    // No disconnect: what was written stays readable by the peer.
    pipe_.Close();
}

// ---- events ---------------------------------------------------------------

template <class Event>
void BaseNamedPipeImpl::PostEvent(Event event) noexcept {
    try {
        // The posted callable holds only a weak reference, so a queued event never keeps the
        // endpoint alive. The event gets the endpoint both as an implementation and as a shared
        // pointer to hand to the slots.
        std::weak_ptr<BaseNamedPipeImpl> weak_self = weak_from_this();
        AsyncTaskMgr().PostToMainThread([weak_self, event = std::move(event)] {
            // An endpoint destroyed meanwhile calls nobody.
            if (std::shared_ptr<BaseNamedPipeImpl> self = weak_self.lock()) event(*self, self);
        });
    } catch (const std::exception& e) {
        // An exception from posting (an allocation, say) is logged and the event is lost. It never
        // escapes into the read thread.
        ZLOG_ERROR("%s post event failed: %s", name(), e.what());
    }
}

void BaseNamedPipeImpl::SetSyncEvent() noexcept {
    if (sync_event_) sync_event_->Set();
}

void BaseNamedPipeImpl::ConnectEnded(PipeState state, int32_t error) {
    // The state is set before the sync event, so a waiting Start reads the final state.
    set_state(state);
    SetSyncEvent();
    PostEvent([error](BaseNamedPipeImpl& self, const std::shared_ptr<BaseNamedPipe>& pipe) {
        self.connected_signal_.emit(pipe, error);
    });
}

void BaseNamedPipeImpl::FireEventConnected(int32_t error) {
    // An error of 0 means connected. Any other value ends the connect step as ConnectFailed,
    // carrying that error.
    ConnectEnded(error == 0 ? PipeState::Connected : PipeState::ConnectFailed, error);
}

void BaseNamedPipeImpl::FireEventBroken(int32_t error) {
    PostEvent([error](BaseNamedPipeImpl& self, const std::shared_ptr<BaseNamedPipe>& pipe) {
        self.broken_signal_.emit(pipe, error);
    });
}

void BaseNamedPipeImpl::FireEventRecvied(std::string bytes) {
    // The package waits in the backlog; its event carries only where to
    // find it (a callable that small is stored without an allocation).
    const ReceiveRoute* route = receive_route_.get();
    try {
        const uint32_t number = backlog_->Push(std::move(bytes));
        AsyncTaskMgr().PostToMainThread([route, number] { DeliverReceived(*route, number); },
                                        receive_route_);
    } catch (const std::exception& e) {
        ZLOG_ERROR("%s post event failed: %s", name(), e.what());
    }
}

void BaseNamedPipeImpl::DeliverReceived(const ReceiveRoute& route, uint32_t number) {
    std::string package;
    // A number that the backlog no longer holds delivers nothing.
    if (!route.backlog->Take(number, package)) return;
    // Handled (its weight settled, its buffer kept) even when a slot throws.
    struct Handled {
        ReceiveBacklog& backlog;
        std::string& package;
        // The destructor returns the package to the backlog on every exit from this function,
        // thrown exceptions included.
        ~Handled() { backlog.Handled(std::move(package)); }
    } handled{*route.backlog, package};
    // An endpoint destroyed meanwhile calls nobody.
    if (std::shared_ptr<BaseNamedPipeImpl> self = route.endpoint.lock())
        self->recv_signal_.emit(self, package);
}

// ---- read thread: connect step --------------------------------------------

bool BaseNamedPipeImpl::ConnectStep() {
    set_state(PipeState::Connecting);
    return is_server_ ? ServerConnect() : ClientConnect();
}

bool BaseNamedPipeImpl::ServerConnect() {
    const uint32_t started = platform::TickCount();
    for (;;) {
        // The time left is recomputed on every pass. For example, a 5000 ms timeout after 1200 ms
        // spent leaves 3800, and after 6000 ms spent leaves 0.
        uint32_t timeout = connect_timeout_;
        if (timeout != platform::kInfinite) {
            // Refused peers do not lengthen the wait.
            const uint32_t spent = platform::TickCount() - started;
            timeout = spent < timeout ? timeout - spent : 0;
        }
        const platform::PipeConnect result = pipe_.Listen(timeout, stop_event_);
        if (result.refused_peers != 0)
            ZLOG_WARNING("%s refused %u client(s) of another user, the last uid %u pid %u", name(),
                         static_cast<unsigned>(result.refused_peers),
                         static_cast<unsigned>(result.refused_uid),
                         static_cast<unsigned>(result.refused_pid));
        switch (result.status) {
            case ConnectStatus::kRefused:
                continue;  // still listening, for our own user's client
            case ConnectStatus::kConnected:
                ZLOG_TRACE("%s connected", name());
                break;
            case ConnectStatus::kAlreadyConnected:
                ZLOG_TRACE("%s already connected", name());
                break;
            case ConnectStatus::kTimedOut:
                ZLOG_ERROR("%s connected timeout", name());
                // Stops and failed waits below are reported with the same time-out error as a real
                // time-out.
                ConnectEnded(PipeState::ConnectFailed,
                             static_cast<int32_t>(platform::kErrorTimeout));
                return false;
            case ConnectStatus::kStopped:
            case ConnectStatus::kWaitFailed:
                ConnectEnded(PipeState::ConnectFailed,
                             static_cast<int32_t>(platform::kErrorTimeout));
                return false;
            case ConnectStatus::kFailed:
                // During Close a vanished client is a plain failure instead. Disconnecting first
                // frees the instance so Listen can accept again.
                if (result.error == platform::kErrorNoData && stop_flag_.load() == 0) {
                    // A client came and went before we listened: not a reason
                    // to stop serving the pipe.
                    ZLOG_TRACE("%s client left before connect, listen again", name());
                    pipe_.Disconnect();
                    continue;
                }
                ZLOG_ERROR("%s connected failed, last_error:%d", name(),
                           static_cast<int>(result.error));
                FireEventConnected(static_cast<int32_t>(result.error));
                return false;
        }
        // Stored before ConnectEnded, so the connected event already sees this client's process
        // id.
        peer_pid_.store(pipe_.PeerProcessId());
        ConnectEnded(PipeState::Connected, 0);
        // Give the client a moment to settle before the first read; Close
        // need not wait for it.
        stop_event_.Wait(kServerSettleMs);
        return true;
    }
}

bool BaseNamedPipeImpl::ClientConnect() {
    const uint32_t started = platform::TickCount();
    const std::u16string path = FullPipePath(pipe_name_);
    for (;;) {
        // A return of 0 means opened. The first attempt is made before any time check, so even a
        // timeout of 0 gets one try and one 100 ms pause.
        if (pipe_.Open(path) == 0) {
            ZLOG_TRACE("%s connected", name());
            ConnectEnded(PipeState::Connected, 0);
            return true;
        }
        // A stop ends the attempt without ConnectEnded, so Close raises no connect event.
        if (stop_event_.Wait(kClientRetryMs)) {
            ZLOG_ERROR("%s connect canceled", name());
            return false;
        }
        if (platform::TickCount() - started < connect_timeout_) continue;
        ZLOG_ERROR("%s connect timeout", name());
        ConnectEnded(PipeState::ConnectFailed, static_cast<int32_t>(platform::kErrorTimeout));
        return false;
    }
}

// ---- read thread: connections ---------------------------------------------

void BaseNamedPipeImpl::ReadThread() {
    ZLOG_NOTICE("%s enter read thread", name());
    bool connected = ConnectStep();
    while (connected) {
        ServeConnection();
        // A client serves a single connection. A server goes back to listening until it is stopped
        // or its connect step fails.
        if (!is_server_ || stop_flag_.load() != 0) break;
        connected = ConnectStep();
    }
    ZLOG_NOTICE("%s exit read thread", name());
}

void BaseNamedPipeImpl::ServeConnection() {
    // Reaps a writer left from an earlier connection before a new one is started into the same
    // Thread object.
    if (write_thread_.started()) {
        write_thread_.Join(platform::kInfinite);
        write_thread_ = platform::Thread();
    }
    // Unframed packages are read here first (their length is not known
    // before); framed ones straight into their own buffers.
    std::unique_ptr<char[]> buffer;
    try {
        // Only unframed reads need this per-connection buffer, sized for the largest package.
        if (!framed_) buffer = std::make_unique<char[]>(kMaxPipePackageSize);
    } catch (const std::bad_alloc&) {
        ZLOG_ERROR("%s receive buffer allocation failed", name());
        set_state(PipeState::Broken);
        FireEventBroken(static_cast<int32_t>(platform::kErrorNotEnoughMemory));
        EndConnection();
        return;
    }
    // The counters and the quit flag are reset before the new writer starts, so it does not act on
    // the previous connection's quit.
    read_seq_ = 0;
    send_seq_ = 0;
    writer_quit_.store(0);
    if (!StartThread(write_thread_, g_failing_write_thread_starts, [this] { WriteThread(); })) {
        // A connection that cannot write is no connection.
        ZLOG_ERROR("%s start write thread failed", name());
        set_state(PipeState::Broken);
        FireEventBroken(static_cast<int32_t>(platform::kErrorNotEnoughMemory));
        EndConnection();
        return;
    }
    while (stop_flag_.load() == 0)
        if (!ReadPackage(buffer.get())) break;
    EndConnection();
    // The writer was told to quit: reap it now rather than keep a finished
    // thread until the next client, which may never come.
    write_thread_.Join(platform::kInfinite);
    write_thread_ = platform::Thread();
}

void BaseNamedPipeImpl::EndConnection() {
    // On a stop the pipe is only closed, so what was written stays readable.
    if (stop_flag_.load() == 0) pipe_.Disconnect();
    set_state(PipeState::Broken);
    // The flag is stored before the release, so the writer that wakes on this extra count sees it
    // and exits without taking a package.
    writer_quit_.store(1);
    send_semaphore_.Release(1);
}

// Handles a failed read; false: the connection ends.
bool BaseNamedPipeImpl::ReadFailed(const platform::PipeIo& io, bool header) {
    int32_t broken = static_cast<int32_t>(io.error);
    switch (io.status) {
        case IoStatus::kCompleted:
            // Returns true because a completed read is not a failure.
            return true;
        case IoStatus::kStopped:
            // A stop or a failed wait ends the connection without a broken event.
            ZLOG_NOTICE("stoped");
            return false;
        case IoStatus::kWaitFailed:
            ZLOG_ERROR("read wait failed");
            return false;
        case IoStatus::kResultFailed:
            ZLOG_ERROR("read GetOverlappedResult Failed last_error:%d", static_cast<int>(io.error));
            // A result failure that left no error code is reported as a broken pipe.
            if (io.error == 0) broken = static_cast<int32_t>(platform::kErrorBrokenPipe);
            break;
        case IoStatus::kFailed:
            if (io.error == platform::kErrorBrokenPipe)
                ZLOG_NOTICE("pipe broken");
            else if (!header && io.error == platform::kErrorMoreData)
                ZLOG_ERROR("package too big");
            else if (header)
                ZLOG_ERROR("read failed, last_error:%d", static_cast<int>(io.error));
            else
                ZLOG_ERROR("read failed last_error:%d", static_cast<int>(io.error));
            break;
    }
    // Every other failure marks the connection Broken and raises the broken event with its error.
    set_state(PipeState::Broken);
    FireEventBroken(broken);
    return false;
}

// Reads one package; false: the connection ends.
bool BaseNamedPipeImpl::ReadPackage(char* buffer) {
    uint32_t expected = kMaxPipePackageSize;
    if (framed_) {
        unsigned char header[4] = {};
        const platform::PipeIo io = pipe_.Read(header, sizeof header, stop_event_);
        if (io.status != IoStatus::kCompleted) return ReadFailed(io, true);
        // The header is a 4-byte little-endian length. A header holding 300 leads to a body read
        // of exactly 300 bytes into the package.
        expected = platform::LoadLe32(header);
        // A header that is not exactly 4 bytes gives no length to trust.
        if (io.bytes != sizeof header || expected > kMaxPipePackageSize) {
            ZLOG_ERROR("ERROR_NO_SUCH_PACKAGE");
            set_state(PipeState::Broken);
            FireEventBroken(static_cast<int32_t>(platform::kErrorNoSuchPackage));
            return false;
        }
    }
    // Read into the buffer of a package handled before (framed: the length
    // is known; else through the connection's buffer).
    std::string package = backlog_->TakeBuffer();
    platform::PipeIo io;
    try {
        if (framed_) {
            package.resize(expected);
            io = pipe_.Read(package.data(), expected, stop_event_);
        } else {
            buffer[0] = 0;
            io = pipe_.Read(buffer, expected, stop_event_);
            // Only a completed read is copied out of the connection's buffer.
            if (io.status == IoStatus::kCompleted && io.bytes <= expected)
                package.assign(buffer, io.bytes);
        }
    } catch (const std::bad_alloc&) {
        ZLOG_ERROR("%s receive buffer allocation failed", name());
        set_state(PipeState::Broken);
        FireEventBroken(static_cast<int32_t>(platform::kErrorNotEnoughMemory));
        return false;
    }
    if (io.status != IoStatus::kCompleted) return ReadFailed(io, false);
    const uint32_t size = io.bytes;
    ZLOG_TRACE("recv size=%u", static_cast<unsigned>(size));
    // A zero-length or oversized read is logged and skipped, and the connection goes on. A framed
    // header holding 0 ends up here as well.
    if (size == 0 || size > expected) {
        ZLOG_ERROR("read error pkg_size:%u", static_cast<unsigned>(size));
        backlog_->KeepBuffer(std::move(package));
        return true;
    }
    ZLOG_TRACE("sequence read read_seq:%u, pkg_size:%u", static_cast<unsigned>(read_seq_),
               static_cast<unsigned>(size));
    ++read_seq_;
    package.resize(size);
    // Direction 0 is the read side. The raw buffer goes back to the backlog for reuse, and the
    // transformed bytes are delivered.
    if (transform_ != nullptr) {
        std::string transformed = transform_(package.data(), size, 0);
        backlog_->KeepBuffer(std::move(package));
        package = std::move(transformed);
    }
    FireEventRecvied(std::move(package));
    // Back-pressure: a peer that writes faster than the host handles its
    // packages waits in the pipe instead of in the host's memory.
    if (backlog_->WaitWhileFull(stop_event_)) return true;
    if (stop_event_.Wait(0))
        ZLOG_NOTICE("stoped");
    else
        ZLOG_ERROR("read wait failed");
    return false;
}

// ---- write thread -----------------------------------------------------------

void BaseNamedPipeImpl::WriteThread() {
    ZLOG_NOTICE("%s enter write thread", name());
    for (;;) {
        const platform::WaitResult wait =
            send_semaphore_.WaitOrStop(stop_event_, platform::kInfinite);
        // The quit flag is checked before the wait result, so the count released by EndConnection
        // ends this writer without touching the queue.
        if (writer_quit_.load() != 0) break;
        if (wait == platform::WaitResult::kStopped) break;
        if (wait != platform::WaitResult::kSignalled) {
            ZLOG_ERROR("wait_result=%d", static_cast<int>(wait));
            break;
        }
        std::string package;
        {
            std::lock_guard<platform::CriticalSection> lock(queue_lock_);
            // A count without a package, after a quit or a stop, for instance, is simply skipped.
            if (send_queue_.empty()) continue;
            package = send_queue_.pop_front();
        }
        ZLOG_TRACE("write %s size=%u", name(), static_cast<unsigned>(package.size()));
        // The transform runs before the header is built, so the framed length is that of the
        // transformed bytes.
        if (transform_ != nullptr)
            package = transform_(package.data(), static_cast<uint32_t>(package.size()), 1);
        const uint32_t size = static_cast<uint32_t>(package.size());
        if (framed_) {
            unsigned char header[4];
            platform::StoreLe32(header, size);
            if (!WriteMessage(reinterpret_cast<const char*>(header), sizeof header, true)) {
                // A package whose header could not be written counts as settled. Otherwise
                // WaitForQueuedSent would wait out its full timeout.
                ++settled_total_;
                break;
            }
        }
        ZLOG_TRACE("sequence write send_seq:%u, data_size:%u", static_cast<unsigned>(send_seq_),
                   static_cast<unsigned>(size));
        ++send_seq_;
        const bool written = WriteMessage(package.data(), size, false);
        ++settled_total_;  // written, or dropped with its failed write
        if (!written) break;
        std::lock_guard<platform::CriticalSection> lock(queue_lock_);
        // The written buffer goes back to the spares for SendData's next package.
        send_spares_.Give(std::move(package));
    }
    ZLOG_NOTICE("%s exit write thread", name());
}

// Writes one pipe message; false: the write thread ends (the package in hand
// is dropped).
bool BaseNamedPipeImpl::WriteMessage(const char* data, uint32_t size, bool header) {
    const platform::PipeIo io = pipe_.Write(data, size, stop_event_);
    switch (io.status) {
        case IoStatus::kCompleted:
            // A short header write is accepted here. Only the body must be written in full.
            if (!header && io.bytes != size) {
                ZLOG_ERROR("write data mismatch data_size:%u, written_size:%u",
                           static_cast<unsigned>(size), static_cast<unsigned>(io.bytes));
                return false;
            }
            return true;
        case IoStatus::kStopped:
        case IoStatus::kWaitFailed:
            ZLOG_ERROR("write failed wait_result=%d", static_cast<int>(io.wait_result));
            return false;
        case IoStatus::kResultFailed:
            ZLOG_ERROR("write GetOverlappedResult Failed last_error:%d",
                       static_cast<int>(io.error));
            return false;
        case IoStatus::kFailed:
            if (io.error == platform::kErrorBrokenPipe)
                ZLOG_NOTICE("pipe broken");
            else if (header)
                ZLOG_ERROR("write failed error=%d", static_cast<int>(io.error));
            else
                ZLOG_ERROR("write failed error=%u", static_cast<unsigned>(io.error));
            return false;
    }
    return false;
}

}  // namespace base
