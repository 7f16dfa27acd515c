// The files that a user names to the simulated library and the tracer: the
// journal or trace appended to (VKSIM_JOURNAL, VKTRACE_JOURNAL, the trace's
// data file) and the trace that a replay reads (VKSIM_REPLAY). One source
// file per platform.
#pragma once

#include <cstdio>
#include <string>

enum class JournalOpening {
    Opened,
    Failed,    // can't be created or opened
    NoReader,  // a FIFO that no one reads: waiting for one could last for ever
};

struct OpenedJournal {
    std::FILE* File = nullptr;  // null unless Opened
    JournalOpening Result = JournalOpening::Failed;
};

// Opens the file named (in UTF-8) to append to, without waiting: a FIFO with
// a reader is written as a pipe is, so that a trace can be watched as it
// comes; a FIFO without one is not opened at all.
OpenedJournal OpenJournalFile(const std::string& path);

// Opens the file named (in UTF-8) to read, without waiting: a FIFO that no
// one writes reads as empty rather than holding the open for ever. Null,
// with errno set, when it can't be opened.
std::FILE* OpenFileToRead(const std::string& path);
