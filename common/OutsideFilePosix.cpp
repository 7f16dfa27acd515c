#include "OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Flags(FileAccess access) {
    switch (access) {
        case FileAccess::Append: return O_WRONLY | O_APPEND | O_CREAT;
        case FileAccess::Write: return O_WRONLY | O_CREAT;
        case FileAccess::Read: break;
    }
    return O_RDONLY;
}

const char* Mode(FileAccess access) {
    switch (access) {
        case FileAccess::Append: return "ab";
        case FileAccess::Write: return "wb";
        case FileAccess::Read: break;
    }
    return "rb";
}

}  // namespace

OpenedFile OpenOutsideFile(const std::string& path, FileAccess access) {
    // Without O_NONBLOCK the open of a FIFO waits for its far end; with it,
    // a write open fails at once (ENXIO) and a read open reads as empty.
    const int fd = open(path.c_str(), Flags(access) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const bool noReader = access == FileAccess::Append && errno == ENXIO;
        return {nullptr, noReader ? FileOpening::NoReader : FileOpening::Failed, errno};
    }
    struct stat status {};
    const bool known = fstat(fd, &status) == 0;
    // A folder opens to read, and only its first read fails: refused here,
    // as every other open of one fails.
    if (known && S_ISDIR(status.st_mode)) {
        close(fd);
        return {nullptr, FileOpening::Failed, EISDIR};
    }
    // Shared among the files appended to, so that a recording (locked for
    // itself alone) is refused a file that a trace or a journal is being
    // written into, and the other way round; a file system without locks
    // appends all the same.
    const bool usable = known &&
                        (access != FileAccess::Append || !S_ISREG(status.st_mode) ||
                         flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK);
    if (!usable) {
        close(fd);
        return {nullptr, FileOpening::NotUsable, 0};
    }
    // Once open, a FIFO blocks as a pipe does, rather than losing data.
    std::FILE* file =
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, Mode(access)) : nullptr;
    if (file == nullptr) {
        const int reason = errno;
        close(fd);
        return {nullptr, FileOpening::Failed, reason};
    }
    return {file, FileOpening::Opened, 0, S_ISREG(status.st_mode)};
}

std::FILE* OpenOutputFileExclusive(const char* name) {
    // Not emptied by the open: another run may be writing it.
    const OpenedFile opened = OpenOutsideFile(name, FileAccess::Write);
    if (opened.File == nullptr) return nullptr;
    const int fd = fileno(opened.File);
    // A device such as /dev/full is written as it is, and may be open in many runs at once.
    const bool usable = lseek(fd, 0, SEEK_CUR) >= 0 &&
                        (!opened.Regular || (flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0));
    if (!usable) {
        std::fclose(opened.File);
        return nullptr;
    }
    return opened.File;
}
