#include "Library.h"

#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

// The folder of the running program, with its trailing slash; empty if unknown.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* fileName) {
    // No slash in the name: the loader searches the library path and the
    // program's own folder (its RUNPATH), as the Windows loader would.
    if (LibraryHandle library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return library;
    // A loader that does not apply the program's RUNPATH (as when a sanitizer
    // runtime stands between the program and dlopen) still finds the library
    // beside the program.
    const std::string folder = ProgramFolder();
    if (folder.empty()) return nullptr;
    return dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

EntryPointAddress ResolveEntryPoint(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryPointAddress>(dlsym(library, name));
}

void UnloadLibrary(LibraryHandle library) {
    dlclose(library);
}
