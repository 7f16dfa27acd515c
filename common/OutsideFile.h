// The one way to open a file that a user names from outside: the programs'
// recording, the journals and the trace appended to, the trace a replay
// reads, the maker's library checked before it is loaded. An open never
// waits (a FIFO with no one at its far end would hold it for ever), and what
// the use can't take is refused. One source file per platform.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class FileUse {
    Append,  // a journal, a trace, its data file: a FIFO with a reader is written as a pipe is;
             // a file shared with others appended to, never with a recording
    Read,    // a trace to replay: a FIFO that no one writes reads as empty
    Record,  // a recording, from its start, for this run alone (locked, then emptied)
    Check,   // a regular file only, to read: a library to look at before it is loaded, a replay's data file
};

enum class FileOpening {
    Opened,
    Failed,     // can't be created or opened; Error says why
    NoReader,   // Append: a FIFO that no one reads
    NotUsable,  // Record: no position, or another run writes it; Append: a recording is written
                // into it; Check: not a regular file
};

struct OpenedFile {
    std::FILE* File = nullptr;  // null unless Opened
    FileOpening Result = FileOpening::Failed;
    int Error = 0;  // errno's reason when Failed
};

// Opens the file named (in UTF-8) for the use; once open, it reads and
// writes as any file does (a slow reader of a FIFO holds the writer back).
OpenedFile OpenOutsideFile(const std::string& path, FileUse use);

// Whether both names name one file that exists, also by two paths or through
// a link: a file read must not be the one written beside it.
bool SameFile(const std::string& one, const std::string& other);

// Appends the bytes to a file so opened at once, past its stream's buffer
// (which is never used): one system call where the system takes them whole,
// so that they are the file's when this returns. False when not all were
// written.
bool WriteThrough(std::FILE* file, const void* bytes, std::size_t size);

// The recording's opener, for ifrecord: null, with nothing changed, when it
// is a stream that has no position (a FIFO, a socket, a terminal) or another
// run is writing it, as its recording or as a trace or a journal it appends
// to (this run's tracer's among them). A regular file is locked before it is
// emptied, until fclose; the lock dies with the process, so a killed run
// leaves none.
inline std::FILE* OpenOutputFileExclusive(const char* name) {
    return OpenOutsideFile(name, FileUse::Record).File;
}
