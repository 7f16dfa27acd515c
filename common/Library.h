// A dynamic library loaded at run time and its entry points, behind one small
// interface. The build picks LibraryPosix.cpp or LibraryWindows.cpp; callers
// never see the platform's own types.
#pragma once

// A loaded dynamic library; null when none.
using LibraryHandle = void*;
// An entry point as the platform hands it out, before it is given its type.
using EntryPointAddress = void (*)();

// Loads a library by its bare file name, so that the platform's usual search
// applies. Null on failure.
LibraryHandle LoadLibraryByName(const char* fileName);
// The entry point exported under this name, or null.
EntryPointAddress ResolveEntryPoint(LibraryHandle library, const char* name);
void UnloadLibrary(LibraryHandle library);
