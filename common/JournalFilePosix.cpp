#include "JournalFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

OpenedJournal OpenJournalFile(const std::string& path) {
    // Without O_NONBLOCK the open of a FIFO waits for a reader; with it, it
    // fails at once when there is none.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return {nullptr, errno == ENXIO ? JournalOpening::NoReader : JournalOpening::Failed};
    // Once open, a reader that falls behind holds the writer back, as a pipe
    // does, rather than losing lines.
    std::FILE* file = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "ab") : nullptr;
    if (file == nullptr) {
        close(fd);
        return {};
    }
    return {file, JournalOpening::Opened};
}

std::FILE* OpenFileToRead(const std::string& path) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A writer that is there is then read to its end, as a pipe is.
    std::FILE* file = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        const int reason = errno;
        close(fd);
        errno = reason;
    }
    return file;
}
