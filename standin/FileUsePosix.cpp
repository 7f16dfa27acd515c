#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "FileUse.h"

namespace standin {

bool SameFile(const std::string& one, const std::string& other) {
    struct stat first {};
    struct stat second {};
    return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// O_APPEND: each write is whole among the other appenders' without a lock.
bool WriteThrough(std::FILE* file, const void* bytes, std::size_t size, AppendLock) {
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

}  // namespace standin
