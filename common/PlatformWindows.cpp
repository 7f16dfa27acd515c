#include "Platform.h"

#include <atomic>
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

void PrepareStandardOutput() {
    // The Windows C runtime treats line buffering as full buffering; without a
    // buffer every line goes out as it is written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void WatchForStopRequests() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StopRequested() { return stopRequested.load(); }
