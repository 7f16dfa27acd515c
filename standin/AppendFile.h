// A file from outside that lines or bytes are appended to (a journal, the
// trace, its data file), opened by the one opener (FileUse.h). A write
// that fails is said once per file; the run goes on without what is lost,
// which is the tests' and the developer's, not the program's.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "FileUse.h"

namespace standin {

class AppendFile {
public:
    // failure: the line said, by say, on the first write that fails; lock:
    // what keeps other processes' appends out of each write; write: the one
    // system write each is made of.
    AppendFile(const std::string& path, std::string failure, void (*say)(const std::string&), AppendLock lock,
               WriteOnce write = SystemWrite);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    FileOpening Opening() const { return opening_; }
    // A regular file (on Windows: a file on a disk), not a device or a FIFO.
    bool Regular() const { return regular_; }
    // Null unless open.
    std::FILE* File() const { return file_; }

    // Writes the bytes whole, past any buffer, under the file's own mutex;
    // how many the file took (fewer when a write failed or fell short).
    std::size_t Write(const void* bytes, std::size_t size);

private:
    std::FILE* file_ = nullptr;
    FileOpening opening_ = FileOpening::Failed;
    bool regular_ = false;
    AppendLock lock_;
    WriteOnce write_;
    std::string failure_;
    void (*say_)(const std::string&);
    bool failed_ = false;
    std::mutex mutex_;
};

}  // namespace standin
