// A reference this module holds on itself, so that a host that frees the
// module while the module's threads still run does not unmap their code:
// the free then only drops the host's own reference (Windows:
// GetModuleHandleExW by address, without the pin flag, and FreeLibrary;
// natively dlopen of the module's own path and dlclose).
//
// Held from the moment the module starts threads until they have been
// stopped; dropping it must not bring the count to zero while module code
// runs (the host's own reference keeps it above). Both calls are
// idempotent. Host thread only. Without a module (code linked into an
// executable) nothing is held.
#pragma once

namespace platform {

// True when the reference is held (taken now, or before).
bool HoldThisModule() noexcept;
// Drops the reference if it is held.
void ReleaseThisModule() noexcept;
bool ThisModuleHeld() noexcept;

}  // namespace platform
