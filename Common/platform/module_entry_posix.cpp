// Load-time entry of the shared object, the native counterpart of DllMain:
// it records the module's handle (its load address). Linked into the plugin
// module only.
#include "Common/platform/module_path.h"

namespace {

__attribute__((constructor)) void OnModuleLoad() {
    platform::SetThisModule(
        platform::ModuleOfAddress(reinterpret_cast<const void*>(&OnModuleLoad)));
}

}  // namespace
