// The file that a journal or a trace is appended to: the simulated library's
// VKSIM_JOURNAL and the tracer's VKTRACE_JOURNAL. One source file per
// platform.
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
