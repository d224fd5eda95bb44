// The process's standard streams, for the command-line tools.
#pragma once

namespace platform {

// Makes standard input binary (no CR LF translation, no end at ^Z on
// Windows); nothing to do natively.
void SetStandardInputBinary() noexcept;

// A windowed (GUI subsystem) program started from a console has no
// standard output or error of its own: this attaches them to the parent's
// console when there is one and they are not redirected. Natively nothing.
void UseParentConsole() noexcept;

}  // namespace platform
