#include "WholeOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "OutsideFile.h"
#include "WindowsText.h"

namespace {

// What the console's handler reads, on a thread of its own, guarded by the
// lock, which the handler keeps to the process's end.
SRWLOCK lock = SRWLOCK_INIT;
std::wstring temporaryName;
std::string stoppedLine;
bool pending = false;

// The target, open for this run and shared with no writer, so that no other
// run begins to write it before the rename (and one that does is refused).
HANDLE guard = INVALID_HANDLE_VALUE;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    AcquireSRWLockExclusive(&lock);
    if (!pending) {
        ReleaseSRWLockExclusive(&lock);
        return FALSE;  // the default action: the process ends
    }
    // Gone once the process's handle of it closes, as it ends.
    DeleteFileW(temporaryName.c_str());
    DWORD said = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), stoppedLine.data(), static_cast<DWORD>(stoppedLine.size()), &said,
              nullptr);
    // At once, as the default action ends it, but without the C runtime's
    // end, which would wait for the main thread's stream.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void SetPending(bool now, const std::wstring& temporary = {}, const std::string& stopped = {}) {
    AcquireSRWLockExclusive(&lock);
    pending = now;
    if (now) {
        temporaryName = temporary;
        stoppedLine = stopped;
    }
    ReleaseSRWLockExclusive(&lock);
}

// The system's reason as the C library words it, where it has one.
std::string Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
        case ERROR_FILENAME_EXCED_RANGE: return std::strerror(ENAMETOOLONG);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "another run writes it";
        default: return "Windows error " + std::to_string(error);
    }
}

void Release() {
    if (guard != INVALID_HANDLE_VALUE) CloseHandle(guard);
    guard = INVALID_HANDLE_VALUE;
}

WholeOutput Refused(std::string why) {
    Release();
    WholeOutput output;
    output.Why = std::move(why);
    return output;
}

// The file's own name, links followed; none when the system can't say.
std::wstring FinalName(HANDLE file) {
    const DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length == 0) return {};
    std::wstring name(length, L'\0');
    const DWORD got = GetFinalPathNameByHandleW(file, name.data(), length, FILE_NAME_NORMALIZED);
    if (got == 0 || got >= length) return {};
    name.resize(got);
    return name;
}

}  // namespace

void FailWritesBeyondTheSizeLimit() {}

WholeOutput OpenWholeOutput(const std::string& path, const std::string& stopped) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return Refused(std::strerror(EISDIR));
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Refused(std::strerror(EISDIR));
    }
    std::wstring target = wide;
    guard = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (guard == INVALID_HANDLE_VALUE) {
        // Missing, or not to be read: making the temporary says whether it can be written.
        if (GetLastError() == ERROR_SHARING_VIOLATION) return Refused(Reason(ERROR_SHARING_VIOLATION));
    } else if (GetFileType(guard) != FILE_TYPE_DISK) {
        // A device such as NUL, written as it is; a pipe refused.
        Release();
        WholeOutput output;
        output.File = OpenOutputFileExclusive(path.c_str());
        if (output.File == nullptr) output.Why = "not a regular file, nor a device";
        return output;
    } else if (const std::wstring final = FinalName(guard); !final.empty()) {
        target = final;
    }
    const std::size_t separator = target.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? L"" : target.substr(0, separator + 1);
    const std::wstring temporary =
        folder + L"." + target.substr(folder.size()) + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    SetPending(true, temporary, stopped);
    static const bool watching = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
    static_cast<void>(watching);
    // One of a process that had this number and was killed is no one's now.
    DeleteFileW(temporary.c_str());
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        SetPending(false);
        return Refused(Reason(error));
    }
    WholeOutput output;
    output.Target = Utf8FromWide(target);
    output.Temporary = Utf8FromWide(temporary);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    output.File = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (output.File == nullptr) {
        if (fd >= 0) {
            _close(fd);
        } else {
            CloseHandle(handle);
        }
        DiscardWholeOutput(output);
        output.Why = "the temporary could not be written";
    }
    return output;
}

bool FinishWholeOutput(WholeOutput& output) {
    if (output.File == nullptr) return false;
    errno = 0;
    bool written = std::fflush(output.File) == 0 && std::ferror(output.File) == 0;
    std::string why = errno != 0 ? std::strerror(errno) : "not every byte could be written";
    if (std::fclose(output.File) != 0 && written) {
        written = false;
        why = std::strerror(errno);
    }
    output.File = nullptr;
    if (!output.Temporary.empty()) {
        const std::wstring temporary = WideFromUtf8(output.Temporary);
        AcquireSRWLockExclusive(&lock);
        // A file that is open can't be replaced.
        Release();
        if (written) {
            // Replaced in one step: a reader sees the old file or the new one.
            written = MoveFileExW(temporary.c_str(), WideFromUtf8(output.Target).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            if (!written) why = Reason(GetLastError());
        }
        if (!written) DeleteFileW(temporary.c_str());
        pending = false;
        ReleaseSRWLockExclusive(&lock);
    }
    if (!written) output.Why = why;
    return written;
}

void DiscardWholeOutput(WholeOutput& output) {
    if (output.File != nullptr) std::fclose(output.File);
    output.File = nullptr;
    if (!output.Temporary.empty()) DeleteFileW(WideFromUtf8(output.Temporary).c_str());
    SetPending(false);
    Release();
}
