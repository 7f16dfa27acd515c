#include "Platform.h"

#include <cstdio>
#include <dlfcn.h>

LibraryHandle LoadLibraryByName(const char* fileName) {
    // No slash in the name: the loader searches the library path and the
    // program's own folder (its RUNPATH), as the Windows loader would.
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

EntryPointAddress ResolveEntryPoint(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryPointAddress>(dlsym(library, name));
}

void UnloadLibrary(LibraryHandle library) {
    dlclose(library);
}

void PrepareStandardOutput() {
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}
