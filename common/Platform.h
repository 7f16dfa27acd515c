// What differs between the platforms for a program, behind one small
// interface: loading the receiver API library (Library.h) and stop requests;
// the recording's file, for ifrecord alone, is opened by OutsideFile.h.
// The build picks PlatformPosix.cpp or PlatformWindows.cpp; callers never see
// the platform's own types.
#pragma once

#include "Library.h"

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
