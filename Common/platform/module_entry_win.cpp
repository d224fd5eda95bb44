// Entry point of the DLL. Linked into the plugin module only.
#include <windows.h>

#include "Common/platform/module_path.h"

// Process detach releases nothing and stops no thread: the host calls the
// plugin's release before it unloads the module.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) platform::SetThisModule(module);
    return TRUE;
}
