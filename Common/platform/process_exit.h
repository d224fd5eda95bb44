// Whether the process is ending under this module.
//
// Windows ends every other thread of a process before it detaches the
// modules at exit, and a thread may be ended inside a lock it held: such a
// lock is never freed. The module's entry notes the exit (DllMain's process
// detach with a non-null reserved argument) before the module's static
// destructors run, so that they take no lock they cannot take at once and
// wait for no thread. Natively the other threads go on running at exit and
// this is never noted. Thread-safe.
#pragma once

namespace platform {

bool ProcessExitInProgress() noexcept;
void NoteProcessExit() noexcept;

}  // namespace platform
