/*
 * Tells whether two paths name one file, and appends bytes straight to the descriptor, repeating
 * short writes.
 */
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "FileUse.h"

namespace standin {

bool SameFile(const std::string& one, const std::string& other) {
    struct stat first {};
    struct stat second {};
    // stat follows links, so the target's device and inode are compared; a path it can't look up
    // gives false.
    return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

long SystemWrite(int descriptor, const void* bytes, std::size_t size) {
    for (;;) {
        const ssize_t written = write(descriptor, bytes, size);
        // A signal before any byte was written gives EINTR: nothing is lost by repeating.
        if (written >= 0 || errno != EINTR) return static_cast<long>(written);
    }
}

// O_APPEND: each write is whole among the other appenders' without a lock.
std::size_t WriteThrough(std::FILE* file, const void* bytes, std::size_t size, AppendLock, WriteOnce write) {
    const int fd = fileno(file);
    const auto* at = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const long written = write(fd, at + done, size - done);
        // Zero stops too, or the loop might never end: 10 bytes taken as 6, then 0, return 6.
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace standin
