// Faults injected under the POSIX backend (native tests only): while a
// SystemCallFault lives, calls of one kind fail with the errno it was given,
// the next `times` of them or all of them; then the real call is back.
// A send fault can instead cut each message to a few bytes (a short write).
// One fault per kind at a time; the counters are safe from any thread.
#pragma once

#include <errno.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "Common/platform/system_calls_posix.h"

namespace testing_support {

enum class SystemCall { kSocketSend, kFileWrite, kFileOpen, kSpawn, kMap };

class SystemCallFault {
  public:
    static constexpr int kAlways = -1;

    SystemCallFault(SystemCall call, int error_number, int times = kAlways)
        : call_(call), saved_(Install(call)) {
        Plan& plan = PlanOf(call);
        plan.error.store(error_number);
        plan.left.store(times);
        plan.cut_to.store(0);
        plan.failed.store(0);
    }
    // A send that takes only `bytes` of each message and says so.
    static SystemCallFault ShortSends(size_t bytes) {
        SystemCallFault fault(SystemCall::kSocketSend, 0, 0);
        PlanOf(SystemCall::kSocketSend).cut_to.store(bytes);
        return fault;
    }
    ~SystemCallFault() {
        if (!moved_) Restore(call_, saved_);
    }
    SystemCallFault(SystemCallFault&& other) noexcept : call_(other.call_), saved_(other.saved_) {
        other.moved_ = true;
    }
    SystemCallFault(const SystemCallFault&) = delete;
    SystemCallFault& operator=(const SystemCallFault&) = delete;
    SystemCallFault& operator=(SystemCallFault&&) = delete;

    // How many calls this fault failed (or cut).
    int failed() const { return PlanOf(call_).failed.load(); }

  private:
    struct Plan {
        std::atomic<int> error{0};
        std::atomic<int> left{0};  // kAlways: every call
        std::atomic<size_t> cut_to{0};
        std::atomic<int> failed{0};
    };
    struct Saved {
        platform::system_calls::SendCall send = nullptr;
        platform::system_calls::WriteCall write = nullptr;
        platform::system_calls::OpenCall open = nullptr;
        platform::system_calls::SpawnCall spawn = nullptr;
        platform::system_calls::MapCall map = nullptr;
    };

    static Plan& PlanOf(SystemCall call) {
        static std::array<Plan, 5> plans;
        return plans[static_cast<size_t>(call)];
    }
    static Saved& Real() {
        static Saved real;
        return real;
    }
    // The error to fail this call with, or 0 to make the real call.
    static int TakeFailure(SystemCall call) {
        Plan& plan = PlanOf(call);
        int left = plan.left.load();
        for (;;) {
            if (left == 0) return 0;
            if (left == kAlways || plan.left.compare_exchange_weak(left, left - 1)) break;
        }
        plan.failed.fetch_add(1);
        return plan.error.load();
    }

    static ssize_t Send(int fd, const void* data, size_t size, int flags) {
        if (const int error = TakeFailure(SystemCall::kSocketSend)) {
            errno = error;
            return -1;
        }
        Plan& plan = PlanOf(SystemCall::kSocketSend);
        const size_t cut = plan.cut_to.load();
        if (cut != 0 && size > cut) {
            plan.failed.fetch_add(1);
            size = cut;
        }
        return Real().send(fd, data, size, flags);
    }
    static ssize_t Write(int fd, const void* data, size_t size) {
        if (const int error = TakeFailure(SystemCall::kFileWrite)) {
            errno = error;
            return -1;
        }
        return Real().write(fd, data, size);
    }
    static int Open(const char* path, int flags, mode_t mode) {
        if (const int error = TakeFailure(SystemCall::kFileOpen)) {
            errno = error;
            return -1;
        }
        return Real().open(path, flags, mode);
    }
    static int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
        // posix_spawn returns its error instead of setting errno.
        if (const int error = TakeFailure(SystemCall::kSpawn)) return error;
        return Real().spawn(pid, path, actions, attributes, argv, envp);
    }
    static void* Map(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
        if (const int error = TakeFailure(SystemCall::kMap)) {
            errno = error;
            return MAP_FAILED;
        }
        return Real().map(address, size, protection, flags, fd, offset);
    }

    // The real call is kept before the fake is published: a thread that
    // loads the fake (acquire) finds it.
    template <class Call>
    static Call Replace(std::atomic<Call>& entry, Call& real, Call fake) {
        const Call saved = entry.load();
        real = saved;
        entry.store(fake);
        return saved;
    }
    static Saved Install(SystemCall call) {
        auto& calls = platform::system_calls::Calls();
        Saved saved;
        switch (call) {
            case SystemCall::kSocketSend:
                saved.send = Replace(calls.socket_send, Real().send, &Send);
                break;
            case SystemCall::kFileWrite:
                saved.write = Replace(calls.file_write, Real().write, &Write);
                break;
            case SystemCall::kFileOpen:
                saved.open = Replace(calls.file_open, Real().open, &Open);
                break;
            case SystemCall::kSpawn:
                saved.spawn = Replace(calls.spawn, Real().spawn, &Spawn);
                break;
            case SystemCall::kMap:
                saved.map = Replace(calls.map, Real().map, &Map);
                break;
        }
        return saved;
    }
    static void Restore(SystemCall call, const Saved& saved) {
        auto& calls = platform::system_calls::Calls();
        switch (call) {
            case SystemCall::kSocketSend:
                calls.socket_send.store(saved.send);
                break;
            case SystemCall::kFileWrite:
                calls.file_write.store(saved.write);
                break;
            case SystemCall::kFileOpen:
                calls.file_open.store(saved.open);
                break;
            case SystemCall::kSpawn:
                calls.spawn.store(saved.spawn);
                break;
            case SystemCall::kMap:
                calls.map.store(saved.map);
                break;
        }
    }

    SystemCall call_;
    Saved saved_;
    bool moved_ = false;
};

}  // namespace testing_support
