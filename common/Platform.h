// What differs between the platforms, behind one small interface. The build
// picks PlatformPosix.cpp or PlatformWindows.cpp; callers never see the
// platform's own types.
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

// Makes every line reach standard output whole, in one write, as soon as it
// is written, also into a pipe or a file.
void PrepareStandardOutput();

// Ctrl-C and its kin: SIGINT and SIGTERM, or Ctrl-C, Ctrl-Break and closing
// the console window. The first request is only recorded, for the program to
// stop at its next check; a second one ends the process at once with the
// platform's default action, so that a library that hangs cannot trap the user.
// A standard output closed at its far end ends nothing either: on POSIX
// SIGPIPE is ignored here, as Windows never raises it.
void WatchForStopRequests();
// Whether a stop was requested; a fresh read each time.
bool StopRequested();
