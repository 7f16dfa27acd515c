#include "Platform.h"

#include <atomic>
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

}  // namespace

// The C runtime keeps descriptors 0 to 2 for the standard streams even when
// the program was started without a handle for one (it marks the descriptor
// open, with no handle), and Windows never makes a later handle a standard
// one: no file opened later can take a stream's place.
void OpenStandardStreams() {}

void WatchForStopRequests() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StopRequested() { return stopRequested.load(); }
