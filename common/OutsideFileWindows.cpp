#include "OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "WindowsText.h"

namespace {

// A stream of the handle, written where the handle writes (from the start,
// or at the end of an append-only one); the handle closed when it can't be
// had.
std::FILE* StreamOf(HANDLE handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

// Why an open failed, as errno gives it: a folder, which Windows opens as no
// file, is EISDIR, as on Linux.
int FailureOf(const std::wstring& wide, int error) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? EISDIR : error;
}

// Append-only: each write goes to the end as it is then, in one step of the
// system's where it appends so (the runtime's own append moves to the end
// first, and another run may write there in between). With read access too,
// which a lock on the file takes (FileUse.h); where that is not granted,
// append-only alone.
HANDLE OpenAppendOnly(const std::wstring& wide) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (const DWORD rights : {FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE, FILE_APPEND_DATA | SYNCHRONIZE}) {
        handle = CreateFileW(wide.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    return handle;
}

DWORD TypeOf(std::FILE* file) { return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))); }

}  // namespace

OpenedFile OpenOutsideFile(const std::string& path, FileAccess access) {
    const std::wstring wide = WideFromUtf8(path);
    std::FILE* file = nullptr;
    if (access == FileAccess::Read) {
        // Windows has no FIFO in the file system that an open could wait on.
        file = _wfopen(wide.c_str(), L"rb");
        if (file == nullptr) return {nullptr, FileOpening::Failed, FailureOf(wide, errno)};
    } else {
        // As fopen would share it; written not emptied (a file that another
        // run writes, shared for reading alone, refuses even this).
        HANDLE handle = access == FileAccess::Append
                            ? OpenAppendOnly(wide)
                            : CreateFileW(wide.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return {nullptr, FileOpening::Failed, FailureOf(wide, EACCES)};
        file = StreamOf(handle);
        if (file == nullptr) return {nullptr, FileOpening::Failed, errno};
    }
    return {file, FileOpening::Opened, 0, TypeOf(file) == FILE_TYPE_DISK};
}

// The recording: first opened as fopen would, sharing everything; a file on
// a disk is then opened again for this run alone and emptied.
std::FILE* OpenOutputFileExclusive(const char* name) {
    const OpenedFile probe = OpenOutsideFile(name, FileAccess::Write);
    if (probe.File == nullptr) return nullptr;
    const DWORD type = TypeOf(probe.File);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_UNKNOWN) {
        std::fclose(probe.File);
        return nullptr;
    }
    // A device such as NUL is written as it is, and may be open in many runs at once.
    if (!probe.Regular) return probe.File;
    std::fclose(probe.File);
    HANDLE handle = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!SetEndOfFile(handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    return StreamOf(handle);
}
