// What the project's own receiver libraries open that a user names, by the
// one opener (OutsideFile.h): the journals, the trace and its data file
// appended to, the trace a replay reads, a file checked before it is read or
// loaded; and what they ask of such files. The programs never open these.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "OutsideFile.h"

namespace standin {

enum class FileUse {
    Append,  // a journal, a trace, its data file: a FIFO with a reader is written as a pipe is;
             // a file shared with others appended to, never with a recording
    Read,    // a trace to replay: a FIFO that no one writes reads as empty
    Check,   // a regular file only, to read: a library to look at before it is loaded, a replay's data file
};

// Opens the file named (in UTF-8) for the use; NotUsable: Check of other
// than a regular file (a folder too).
OpenedFile OpenForUse(const std::string& path, FileUse use);

// Whether both names name one file that exists, also by two paths or through
// a link: a file read must not be the one written beside it.
bool SameFile(const std::string& one, const std::string& other);

// What keeps other processes' appends to the file out of a write. The system
// appends each write whole on Linux and Windows, but not under Wine (nor,
// maybe, on a network share), where only a lock that every writer of the
// file takes keeps them apart: some 15 to 20 us a write under Wine, so only
// for the files whose pace nothing measures.
enum class AppendLock {
    None,       // the system's appends alone (a simulated library's journal)
    EachWrite,  // and, on Windows, a lock held for each write (the tracer's trace and data file)
};

// One write of the system's to a file descriptor: how many bytes it took,
// or -1. The platform's own is SystemWrite; a test's may fail or fall short
// where the system would not.
using WriteOnce = long (*)(int descriptor, const void* bytes, std::size_t size);
long SystemWrite(int descriptor, const void* bytes, std::size_t size);

// Appends the bytes to a file so opened at once, past its stream's buffer
// (which is never used): one system call where the system takes them whole,
// so that they are the file's when this returns. How many were written: all
// of them, or the file's part of them when a write failed or fell short.
std::size_t WriteThrough(std::FILE* file, const void* bytes, std::size_t size, AppendLock lock,
                         WriteOnce write = SystemWrite);

}  // namespace standin
