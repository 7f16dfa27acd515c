#include "Platform.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <windows.h>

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
    return reinterpret_cast<LibraryHandle>(
        LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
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

void PrepareStandardOutput() {
    // The Windows C runtime treats line buffering as full buffering; without a
    // buffer every line goes out as it is written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void WatchForStopRequests() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StopRequested() { return stopRequested.load(); }
