// What differs between the platforms for the tracer, beyond what it shares
// with the programs (Library.h). The build picks TracePlatformPosix.cpp or
// TracePlatformWindows.cpp.
#pragma once

#include <string>

#include "Library.h"

namespace trace {

// Loads a library from this full path alone: no folder is searched for it.
// Null on failure; LastLoadError() then says why.
LibraryHandle LoadLibraryFromPath(const char* path);
// Whether a path is a full one: from the root of the file system (of a drive,
// or a network share, on Windows).
bool IsFullPath(const char* path);
// Why the last load on this thread failed, in the platform's words.
std::string LastLoadError();

// The platform's number of the calling thread, as its debuggers and tools show it.
unsigned long CurrentThreadNumber();

}  // namespace trace
