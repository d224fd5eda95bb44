/*
 * Keeps the flag that NoteProcessExit sets and ProcessExitInProgress reads. Release and acquire
 * ordering make earlier writes visible to a reader that sees true.
 */
#include "Common/platform/process_exit.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_process_exiting{false};
}  // namespace

bool ProcessExitInProgress() noexcept {
    return g_process_exiting.load(std::memory_order_acquire);
}

void NoteProcessExit() noexcept {
    g_process_exiting.store(true, std::memory_order_release);
}

}  // namespace platform
