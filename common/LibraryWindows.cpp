#include "Library.h"

#include <cstring>
#include <windows.h>

namespace {

// Takes the current directory, where anyone could plant a library, out of the
// search for a bare name; the program's own folder, the system folders and
// PATH still apply. Naming a folder in its place does that on every loader
// (some take an empty name for no change); the program's own folder is the
// harmless choice, as it is searched first anyway.
void SearchWithoutCurrentDirectory() {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        SetDllDirectoryA("");
        return;
    }
    char* name = std::strrchr(program, '\\');
    if (name != nullptr) *name = '\0';
    SetDllDirectoryA(program);
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* fileName) {
    SearchWithoutCurrentDirectory();
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(fileName));
}

EntryPointAddress ResolveEntryPoint(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryPointAddress>(
        GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void UnloadLibrary(LibraryHandle library) {
    FreeLibrary(reinterpret_cast<HMODULE>(library));
}
