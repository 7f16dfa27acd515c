// What differs between the platforms for a program, behind one small
// interface: loading the receiver API library (Library.h), the standard
// streams and stop requests; the recording's file, for ifrecord alone, is
// opened by OutsideFile.h.
// The build picks PlatformPosix.cpp or PlatformWindows.cpp; callers never see
// the platform's own types.
#pragma once

#include "Library.h"

// Makes sure that standard input, output and error are open, so that no file
// opened later takes the place of one that the program was started without
// (`ifrecord >&-`): a closed one is opened on the null device.
void OpenStandardStreams();

// Ctrl-C and its kin: SIGINT, SIGTERM and SIGHUP (a closed terminal), or
// Ctrl-C, Ctrl-Break and closing the console window; a SIGHUP ignored from
// the start (nohup) stays ignored. The first request is only recorded, for
// the program to stop at its next check; a second one ends the process at
// once with the platform's default action, so that a library that hangs
// cannot trap the user.
// A standard output closed at its far end ends nothing either, nor does a
// write beyond the file-size limit: on POSIX SIGPIPE and SIGXFSZ are ignored
// here, as Windows never raises them; the write fails instead.
void WatchForStopRequests();
// Whether a stop was requested; a fresh read each time.
bool StopRequested();
