#include <io.h>
#include <windows.h>

#include "FileUse.h"
#include "WindowsText.h"

namespace standin {
namespace {

// The file's volume and index, which name it whatever path leads to it;
// false when it can't be opened.
bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& identity) {
    HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &identity) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool SameFile(const std::string& one, const std::string& other) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return Identify(one, first) && Identify(other, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

long SystemWrite(int descriptor, const void* bytes, std::size_t size) {
    // The runtime's lower level: one WriteFile for what a binary file is given.
    constexpr std::size_t kMostAtOnce = 1u << 30;
    return _write(descriptor, bytes, static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
}

std::size_t WriteThrough(std::FILE* file, const void* bytes, std::size_t size, AppendLock lock, WriteOnce write) {
    const int fd = _fileno(file);
    // Under Wine an append-only write finds the end and then writes there,
    // and another run may write at the same end in between: the lock is on a
    // byte far beyond any file's end, so that it reads and writes nothing of
    // the file, and the system lets it go with the process. A pipe or a
    // device takes no lock, and its writes are its own.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED beyond{};
    beyond.Offset = 0xffffffff;
    beyond.OffsetHigh = 0x7fffffff;
    const bool locked =
        lock == AppendLock::EachWrite && LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &beyond) != 0;
    const auto* at = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        const long written = write(fd, at + done, size - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    if (locked) UnlockFileEx(handle, 0, 1, 0, &beyond);
    return done;
}

}  // namespace standin
