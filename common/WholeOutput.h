// A file that a user points a tool at (vktrace's -o), written whole or not
// at all: under a temporary name beside it (".<name>.<process id>.tmp"),
// renamed over it in one step once every byte is written. A write that fails
// (a full disk, the file-size limit), a refusal or a stop signal removes the
// temporary and leaves the file as it was. A link is written through, the
// link kept; a device is written as it is (there is nothing to keep whole).
// One output at a time. One source file per platform.
#pragma once

#include <cstdio>
#include <string>

// A write beyond the file-size limit (ulimit -f) fails with EFBIG, to be
// reported as any failed write is, rather than ending the process: POSIX's
// SIGXFSZ ignored; Windows has no such limit. Standard output's too.
void FailWritesBeyondTheSizeLimit();

struct WholeOutput {
    std::FILE* File = nullptr;  // where the bytes go; null when the output can't be had
    std::string Why;            // why not, or why it could not be finished: "Is a directory"
    std::string Target;         // the file replaced, a link followed
    std::string Temporary;      // empty for a device, written as it is
};

// Opens the output that the path (UTF-8) names. From here until it is
// finished or discarded, Ctrl-C and its kin (SIGINT, SIGTERM, SIGHUP, each
// unless ignored from the start; Ctrl-C, Ctrl-Break and closing the console)
// remove the temporary, say `stopped` (one line, its newline included) on
// standard error and end the process as the signal does by default. A file
// that another run has open to write (a trace being appended to, a
// recording) is refused, and is kept from such a run until the rename.
WholeOutput OpenWholeOutput(const std::string& path, const std::string& stopped);

// Closes the file and renames the temporary over the target; false, the
// temporary removed and Why set, when a byte could not be written or the
// rename failed.
bool FinishWholeOutput(WholeOutput& output);

// Closes the file and removes the temporary: the target stays as it was.
void DiscardWholeOutput(WholeOutput& output);
