#include "OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Flags(FileUse use) {
    switch (use) {
        case FileUse::Append: return O_WRONLY | O_APPEND | O_CREAT;
        case FileUse::Record: return O_WRONLY | O_CREAT;  // not emptied yet: another run may be writing it
        case FileUse::Read:
        case FileUse::Check: break;
    }
    return O_RDONLY;
}

const char* Mode(FileUse use) {
    switch (use) {
        case FileUse::Append: return "ab";
        case FileUse::Record: return "wb";
        case FileUse::Read:
        case FileUse::Check: break;
    }
    return "rb";
}

// Whether the open file is one the use can take; a regular file to record
// into is locked and emptied here.
bool Usable(int fd, FileUse use) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    switch (use) {
        case FileUse::Check:
            return S_ISREG(status.st_mode);
        case FileUse::Record:
            if (lseek(fd, 0, SEEK_CUR) < 0) return false;
            // A device such as /dev/full is written as it is, and may be open in many runs at once.
            return !S_ISREG(status.st_mode) || (flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0);
        case FileUse::Append:
            // Shared among the files appended to, so that a recording is refused a
            // file that a trace or a journal is being written into, and the other
            // way round; a file system without locks appends all the same.
            return !S_ISREG(status.st_mode) || flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        case FileUse::Read:
            break;
    }
    return true;
}

}  // namespace

OpenedFile OpenOutsideFile(const std::string& path, FileUse use) {
    // Without O_NONBLOCK the open of a FIFO waits for its far end; with it,
    // a write open fails at once (ENXIO) and a read open reads as empty.
    const int fd = open(path.c_str(), Flags(use) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const bool noReader = use == FileUse::Append && errno == ENXIO;
        return {nullptr, noReader ? FileOpening::NoReader : FileOpening::Failed, errno};
    }
    if (!Usable(fd, use)) {
        close(fd);
        return {nullptr, FileOpening::NotUsable, 0};
    }
    // Once open, a FIFO blocks as a pipe does, rather than losing data.
    std::FILE* file = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, Mode(use)) : nullptr;
    if (file == nullptr) {
        const int reason = errno;
        close(fd);
        return {nullptr, FileOpening::Failed, reason};
    }
    return {file, FileOpening::Opened, 0};
}

bool SameFile(const std::string& one, const std::string& other) {
    struct stat first {};
    struct stat second {};
    return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool WriteThrough(std::FILE* file, const void* bytes, std::size_t size) {
    const int fd = fileno(file);
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
