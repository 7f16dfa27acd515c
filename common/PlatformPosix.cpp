#include "Platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::FILE* OpenOutputFileExclusive(const char* name) {
    // Without O_NONBLOCK a FIFO that no one reads would keep the open waiting
    // for ever; with it, the open fails at once. Not truncated yet: another
    // run may be writing it.
    const int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat status {};
    bool usable = fstat(fd, &status) == 0 && lseek(fd, 0, SEEK_CUR) >= 0;
    // Only a regular file is locked and emptied: a device such as /dev/full
    // is written as it is, and may be open in many runs at once.
    if (usable && S_ISREG(status.st_mode)) {
        usable = flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0;
    }
    usable = usable && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    std::FILE* file = usable ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) close(fd);
    return file;
}

void OpenStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor, so this one; if not, it is left closed.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

void WatchForStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts go on: the program looks at the
    // request at its own next check.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
    // A reader that goes away (`| head`) must not end the run with the
    // receiver open: writes to the closed pipe then fail quietly, and the
    // run goes on to its teardown.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write beyond the file-size limit (ulimit -f): it fails, and
    // the program reports the file incomplete as it does for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() { return stopRequested.load(); }
