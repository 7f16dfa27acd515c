#include "Platform.h"

#include <cstdio>
#include <windows.h>

LibraryHandle LoadLibraryByName(const char* fileName) {
    // A bare name would also be searched for in the current directory, where
    // anyone could plant a library. Take it out of the search; the program's
    // own folder, the system folders and PATH still apply.
    SetDllDirectoryA("");
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(fileName));
}

EntryPointAddress ResolveEntryPoint(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryPointAddress>(
        GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void UnloadLibrary(LibraryHandle library) {
    FreeLibrary(reinterpret_cast<HMODULE>(library));
}

void PrepareStandardOutput() {
    // The Windows C runtime treats line buffering as full buffering; without a
    // buffer every line goes out as it is written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}
