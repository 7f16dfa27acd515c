// What differs between the platforms for the tracer, beyond what it shares
// with the programs (Library.h). The build picks TracePlatformPosix.cpp or
// TracePlatformWindows.cpp.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "Library.h"

namespace trace {

// The variable's value in UTF-8 (read wide on Windows, so that a path
// outside the ANSI code page comes through whole); none when it is not set.
std::optional<std::string> EnvironmentText(const char* name);

// Why the open file can't be a whole library, e.g. "it is cut short: ...":
// what the platform's loader would not refuse but crash on. None when it
// looks whole (or is no library the loader would take at all, which the
// loader then says itself).
std::optional<std::string> WhyNotWhole(std::FILE* file);

// Loads a library from this full path (in UTF-8) alone: no folder is searched for it.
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
