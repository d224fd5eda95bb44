// Entry point of the DLL. Linked into the plugin module only.
#include <windows.h>

#include "Common/platform/module_path.h"
#include "Common/platform/process_exit.h"

// Process detach releases nothing and waits for no thread (the loader's
// lock is held: no thread could end). The module is unloaded only after
// release has stopped its threads, as it holds a reference to itself from
// the moment it starts them; or at process exit, when they are gone.
// DllMain runs before the C runtime's exit-time destructors of the module:
// a non-null reserved argument at detach means the process is ending.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) platform::SetThisModule(module);
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) platform::NoteProcessExit();
    return TRUE;
}
