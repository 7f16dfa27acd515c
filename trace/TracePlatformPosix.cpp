#include "TracePlatform.h"

#include <dlfcn.h>
#include <unistd.h>

namespace trace {

LibraryHandle LoadLibraryFromPath(const char* path) {
    // A name with a slash in it is opened as it stands; nothing is searched.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

bool IsFullPath(const char* path) { return path[0] == '/'; }

std::string LastLoadError() {
    const char* error = dlerror();
    return error != nullptr ? error : "no reason given";
}

unsigned long CurrentThreadNumber() { return static_cast<unsigned long>(gettid()); }

}  // namespace trace
