#include "Platform.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// Takes the current directory, where anyone could plant a library, out of the
// search for a bare name; the program's own folder, the system folders and
// PATH still apply. Naming a folder in its place does that on every loader
// (some take an empty name for no change); the program's own folder is the
// harmless choice, as it is searched first anyway.
void SearchWithoutCurrentDirectory() {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        SetDllDirectoryA("");
        return;
    }
    char* name = std::strrchr(program, '\\');
    if (name != nullptr) *name = '\0';
    SetDllDirectoryA(program);
}

}  // namespace

LibraryHandle LoadLibraryByName(const char* fileName) {
    SearchWithoutCurrentDirectory();
    return reinterpret_cast<LibraryHandle>(LoadLibraryA(fileName));
}

EntryPointAddress ResolveEntryPoint(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryPointAddress>(
        GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void UnloadLibrary(LibraryHandle library) {
    FreeLibrary(reinterpret_cast<HMODULE>(library));
}

LibraryHandle LoadLibraryFromPath(const char* path) {
    // Given a full path, this loads that file alone, and looks for the
    // libraries it needs in its own folder first, as beside a program.
    // In UTF-8, loaded by the wide call: a path outside the ANSI code page
    // stays whole.
    return reinterpret_cast<LibraryHandle>(
        LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

bool IsFullPath(const char* path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool onDrive = std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
                         path[1] == ':' && separator(path[2]);
    const bool onShare = separator(path[0]) && separator(path[1]);
    return onDrive || onShare;
}

std::string LastLoadError() {
    const DWORD error = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string reason = text;
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
        reason.pop_back();
    }
    return "error " + std::to_string(error) + (reason.empty() ? "" : ": " + reason);
}

unsigned long CurrentThreadNumber() { return GetCurrentThreadId(); }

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

// The Windows C runtimes have no line buffering (they take it for full
// buffering), and without a buffer a line goes out in pieces into a pipe or a
// file: printf hands the stream one character at a time and puts writes the
// text and the line end apart, each piece a write of its own (on a console the
// runtime buffers each call by itself).
#if defined(__MINGW32__)
// So standard output is buffered, with room for any line, and the calls that
// write lines to it are sent here at link time (common/CMakeLists.txt) to
// pass on what they wrote at once: one line, one write, as soon as it is
// written.
constexpr std::size_t kRoomForAnyLine = 4096;

void PrepareStandardOutput() { std::setvbuf(stdout, nullptr, _IOFBF, kRoomForAnyLine); }

extern "C" {
int __real___mingw_vfprintf(FILE* stream, const char* format, va_list arguments);
int __real_puts(const char* text);
int __real_putchar(int character);

// Formatted whole before it goes to the stream, which the runtime would hand
// each character on its own, the stream's lock taken for every one.
int __wrap___mingw_vfprintf(FILE* stream, const char* format, va_list arguments) {
    if (stream != stdout) return __real___mingw_vfprintf(stream, format, arguments);
    char line[kRoomForAnyLine];
    va_list copy;
    va_copy(copy, arguments);
    int written = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof line) {
        written = __real___mingw_vfprintf(stream, format, arguments);
    } else if (std::fwrite(line, 1, static_cast<std::size_t>(written), stdout) !=
               static_cast<std::size_t>(written)) {
        written = -1;
    }
    std::fflush(stdout);
    return written;
}

int __wrap_puts(const char* text) {
    const int written = __real_puts(text);
    std::fflush(stdout);
    return written;
}

// Characters of a line gather until its end.
int __wrap_putchar(int character) {
    const int written = __real_putchar(character);
    if (character == '\n') std::fflush(stdout);
    return written;
}
}
#else
// A linker without that redirection: unbuffered, so that every line still goes
// out as soon as it is written, whole on a console, in pieces elsewhere.
void PrepareStandardOutput() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
#endif

void WatchForStopRequests() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StopRequested() { return stopRequested.load(); }
