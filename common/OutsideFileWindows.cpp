#include "OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "WindowsText.h"

namespace {

// The recording: first opened as fopen would, sharing everything (a file
// that another run writes, shared for reading alone, refuses even this); a
// file on a disk is then opened again for this run alone and emptied.
std::FILE* OpenRecording(const std::wstring& wide) {
    HANDLE probe = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD type = GetFileType(probe);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_UNKNOWN) {
        CloseHandle(probe);
        return nullptr;
    }
    HANDLE handle = probe;
    // A device such as NUL is written as it is, and may be open in many runs at once.
    if (type == FILE_TYPE_DISK) {
        CloseHandle(probe);
        handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return nullptr;
        if (!SetEndOfFile(handle)) {
            CloseHandle(handle);
            return nullptr;
        }
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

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

OpenedFile OpenOutsideFile(const std::string& path, FileUse use) {
    const std::wstring wide = WideFromUtf8(path);
    if (use == FileUse::Record) {
        std::FILE* file = OpenRecording(wide);
        return {file, file != nullptr ? FileOpening::Opened : FileOpening::NotUsable, 0};
    }
    // Windows has no FIFO in the file system that an open could wait on.
    std::FILE* file = _wfopen(wide.c_str(), use == FileUse::Append ? L"ab" : L"rb");
    if (file == nullptr) return {nullptr, FileOpening::Failed, errno};
    if (use == FileUse::Check && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        return {nullptr, FileOpening::NotUsable, 0};
    }
    return {file, FileOpening::Opened, 0};
}

bool SameFile(const std::string& one, const std::string& other) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return Identify(one, first) && Identify(other, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool WriteThrough(std::FILE* file, const void* bytes, std::size_t size) {
    const int fd = _fileno(file);
    const auto* at = static_cast<const char*>(bytes);
    // The runtime's lower level: one WriteFile for what a binary file is given.
    constexpr std::size_t kMostAtOnce = 1u << 30;
    while (size > 0) {
        const int written = _write(fd, at, static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
        if (written <= 0) return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
