#include "Unload.h"

#include <atomic>
#include <windows.h>

namespace {

std::atomic<bool> unloading{false};

}  // namespace

// Called by the runtime's entry point before it destroys the library's
// statics; `reserved` is null when the program unloads the library and not
// null when the process ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) unloading.store(reserved == nullptr);
    return TRUE;
}

bool sim::UnloadedByProgram() { return unloading.load(); }
