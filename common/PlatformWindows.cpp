#include "Platform.h"

#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "WindowsText.h"

namespace {

std::atomic<bool> stopRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    // The second request: FALSE hands it on to the default action, which
    // ends the process.
    if (stopRequested.exchange(true)) return FALSE;
    // When the console closes, the process ends as soon as this handler
    // returns; waiting here (the system allows a few seconds) gives the main
    // thread the time to release the receiver.
    if (event == CTRL_CLOSE_EVENT) {
        for (;;) Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

std::FILE* OpenOutputFileExclusive(const char* name) {
    const std::wstring wide = WideFromUtf8(name);
    // First open as fopen would, sharing everything: a file that another run
    // writes, shared for reading alone, refuses even this.
    HANDLE probe = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD type = GetFileType(probe);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_UNKNOWN) {
        CloseHandle(probe);
        return nullptr;
    }
    HANDLE handle = probe;
    // A file on a disk is opened again for this run alone (writing by anyone
    // else denied until fclose) and only then emptied; a device such as NUL
    // is written as it is, and may be open in many runs at once.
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

// The C runtime keeps descriptors 0 to 2 for the standard streams even when
// the program was started without a handle for one (it marks the descriptor
// open, with no handle), and Windows never makes a later handle a standard
// one: no file opened later can take a stream's place.
void OpenStandardStreams() {}

void WatchForStopRequests() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StopRequested() { return stopRequested.load(); }
