#include "OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "WindowsText.h"

namespace {

// A stream of the handle, written from its start; the handle closed when it can't be had.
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

DWORD TypeOf(std::FILE* file) { return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))); }

}  // namespace

OpenedFile OpenOutsideFile(const std::string& path, FileAccess access) {
    const std::wstring wide = WideFromUtf8(path);
    std::FILE* file = nullptr;
    if (access == FileAccess::Write) {
        // As fopen would share it, but not emptied (a file that another run
        // writes, shared for reading alone, refuses even this).
        HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return {nullptr, FileOpening::Failed, FailureOf(wide, EACCES)};
        file = StreamOf(handle);
        if (file == nullptr) return {nullptr, FileOpening::Failed, errno};
    } else {
        // Windows has no FIFO in the file system that an open could wait on.
        file = _wfopen(wide.c_str(), access == FileAccess::Append ? L"ab" : L"rb");
        if (file == nullptr) return {nullptr, FileOpening::Failed, FailureOf(wide, errno)};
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
