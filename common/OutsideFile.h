// The one way to open a file that a user names from outside: the programs'
// recording here, and what the project's own receiver libraries open
// (standin/FileUse.h) built on the same open. An open never waits (a FIFO
// with no one at its far end would hold it for ever), and what the use
// can't take is refused. One source file per platform.
#pragma once

#include <cstdio>
#include <string>

enum class FileAccess {
    Read,    // from its start: a FIFO that no one writes reads as empty
    Append,  // created when missing: a FIFO with a reader is written as a pipe is; a file
             // shared with others appended to, never with a recording
    Write,   // created when missing, written from its start, not emptied
};

enum class FileOpening {
    Opened,
    Failed,     // can't be created or opened; Error says why
    NoReader,   // Append: a FIFO that no one reads
    NotUsable,  // not a file its use can take: Append, a recording is written into it; and
                // as its user finds (a recording's without a position, a FIFO to check)
};

struct OpenedFile {
    std::FILE* File = nullptr;  // null unless Opened
    FileOpening Result = FileOpening::Failed;
    int Error = 0;         // errno's reason when Failed; EISDIR for a folder, on every platform
    bool Regular = false;  // a regular file (on Windows: a file on a disk)
};

// Opens the file named (in UTF-8) without waiting; once open, it reads and
// writes as any file does (a slow reader of a FIFO holds the writer back).
OpenedFile OpenOutsideFile(const std::string& path, FileAccess access);

// The recording's opener, for ifrecord: null, with nothing changed, when it
// is a stream that has no position (a FIFO, a socket, a terminal) or another
// run is writing it, as its recording or as a trace or a journal it appends
// to (this run's tracer's among them). A regular file is locked before it is
// emptied, until fclose; the lock dies with the process, so a killed run
// leaves none.
std::FILE* OpenOutputFileExclusive(const char* name);
