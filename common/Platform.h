// What differs between the platforms, behind one small interface. The build
// picks PlatformPosix.cpp or PlatformWindows.cpp; callers never see the
// platform's own types.
#pragma once

#include <cstdio>
#include <string>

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

// Opens a file to write a recording into from its start ("wb"), for this
// run alone, without ever waiting: null, with nothing changed, when it is a
// stream that has no position (a FIFO, a socket, a terminal) or another run
// is writing it. A regular file is locked before it is emptied, until
// fclose; the lock dies with the process, so a killed run leaves none.
std::FILE* OpenOutputFileExclusive(const char* name);

// Makes every line reach standard output whole, in one write, as soon as it
// is written, also into a pipe or a file.
void PrepareStandardOutput();

// Ctrl-C and its kin: SIGINT and SIGTERM, or Ctrl-C, Ctrl-Break and closing
// the console window. The first request is only recorded, for the program to
// stop at its next check; a second one ends the process at once with the
// platform's default action, so that a library that hangs cannot trap the user.
// A standard output closed at its far end ends nothing either, nor does a
// write beyond the file-size limit: on POSIX SIGPIPE and SIGXFSZ are ignored
// here, as Windows never raises them; the write fails instead.
void WatchForStopRequests();
// Whether a stop was requested; a fresh read each time.
bool StopRequested();
