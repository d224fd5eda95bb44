// The one "until this holds or time runs out" of the tests: polls a
// condition in real time. For what another thread or process does (a
// record written, a queue drained, a process gone); time the plugin sees
// is the host's tick argument and is never waited for.
//
// The condition runs on the calling thread, once before any pause and once
// more after the time is up, so a condition that already holds costs no
// wait and one that turns true at the last moment is not missed. It may
// do work each round (run a main-thread queue, tick a plugin): a round
// happens at most every `poll_ms`.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace testing_support {

// Long enough for a loaded machine (two test runs and a build at once);
// a condition that holds ends the wait at once.
constexpr uint32_t kWaitMs = 20000;

template <class Condition>
bool WaitUntil(Condition&& holds, uint32_t timeout_ms = kWaitMs, uint32_t poll_ms = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
}

// Lets `ms` of real time pass while `each_round` keeps running, for checks
// that something did NOT happen in that time.
template <class Round>
void KeepRunningFor(uint32_t ms, Round&& each_round, uint32_t poll_ms = 1) {
    WaitUntil(
        [&] {
            each_round();
            return false;
        },
        ms, poll_ms);
}

// Real time for another thread to block in the call under test (a pending
// read, a listen, a wait) before this thread acts on it. A blocked call
// cannot be seen from outside, so this pause is part of such a case (the
// case still holds, less sharply, when the call comes late), not an
// ordering that a wait could replace.
inline void LetTheOtherThreadBlock() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace testing_support
