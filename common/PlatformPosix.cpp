#include "Platform.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written from a signal handler");

extern "C" void OnStopSignal(int signal) {
    if (!stopRequested.exchange(true)) return;
    // The second request: the default action, now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void WatchForStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts go on: the program looks at the
    // request at its own next check.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (`| head`) must not end the run with the
    // receiver open: writes to the closed pipe then fail quietly, and the
    // run goes on to its teardown.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write beyond the file-size limit (ulimit -f): it fails, and
    // the program reports the file incomplete as it does for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return stopRequested.load(); }
