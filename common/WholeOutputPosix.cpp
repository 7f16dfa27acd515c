#include "WholeOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OutsideFile.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a stop signal's handler needs, where it may read it: the temporary's
// name and the line to say, both set before the temporary is made.
char temporaryName[PATH_MAX];
char stoppedLine[1024];
std::size_t stoppedLength = 0;
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written from a signal handler");

// The target, open and locked for this run alone, so that no other run
// begins to write it (its writers take a shared lock) before the rename.
int guard = -1;

extern "C" void OnStop(int signal) {
    if (pending.exchange(false)) {
        unlink(temporaryName);
        const ssize_t said = write(STDERR_FILENO, stoppedLine, stoppedLength);
        static_cast<void>(said);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void WatchForStops() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN &&
            before.sa_handler != OnStop) {
            sigaction(signal, &action, nullptr);
        }
    }
}

// The stop signals held back while the temporary becomes the target, so
// that a stop removes a temporary that is there, or none at all.
class StopsHeld {
public:
    StopsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int signal : kStopSignals) sigaddset(&stops, signal);
        sigprocmask(SIG_BLOCK, &stops, &before_);
    }
    ~StopsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

private:
    sigset_t before_{};
};

void Release() {
    if (guard >= 0) close(guard);
    guard = -1;
}

WholeOutput Refused(std::string why) {
    Release();
    WholeOutput output;
    output.Why = std::move(why);
    return output;
}

}  // namespace

void FailWritesBeyondTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

WholeOutput OpenWholeOutput(const std::string& path, const std::string& stopped) {
    if (path.empty() || path.back() == '/') return Refused(std::strerror(EISDIR));
    // A link is followed to the file it names, which is replaced; the link stays.
    std::string target = path;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    const bool exists = stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return Refused(std::strerror(errno));
    if (exists && S_ISDIR(status.st_mode)) return Refused(std::strerror(EISDIR));
    if (exists && !S_ISREG(status.st_mode)) {
        // A device, written as it is; a stream without a position refused.
        WholeOutput output;
        errno = 0;
        output.File = OpenOutputFileExclusive(path.c_str());
        if (output.File == nullptr) {
            output.Why = errno != 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ESPIPE
                             ? std::strerror(errno)
                             : "not a regular file, nor a device";
        }
        return output;
    }
    if (exists) {
        guard = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (guard >= 0 && flock(guard, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            return Refused("another run writes it");
        }
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size());
    WholeOutput output;
    output.Target = target;
    output.Temporary = folder + "." + name + "." + std::to_string(getpid()) + ".tmp";
    if (output.Temporary.size() >= sizeof temporaryName) return Refused(std::strerror(ENAMETOOLONG));
    std::memcpy(temporaryName, output.Temporary.c_str(), output.Temporary.size() + 1);
    stoppedLength = std::min(stopped.size(), sizeof stoppedLine);
    std::memcpy(stoppedLine, stopped.data(), stoppedLength);
    pending.store(true);
    WatchForStops();
    // One of a process that had this number and was killed is no one's now.
    unlink(output.Temporary.c_str());
    const int fd = open(output.Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int reason = errno;
        pending.store(false);
        return Refused(std::strerror(reason));
    }
    // The file replaced keeps its permissions.
    if (exists) static_cast<void>(fchmod(fd, status.st_mode & 07777));
    output.File = fdopen(fd, "wb");
    if (output.File == nullptr) {
        const int reason = errno;
        close(fd);
        DiscardWholeOutput(output);
        output.Why = std::strerror(reason);
    }
    return output;
}

bool FinishWholeOutput(WholeOutput& output) {
    if (output.File == nullptr) return false;
    errno = 0;
    bool written = std::fflush(output.File) == 0 && std::ferror(output.File) == 0;
    int reason = errno;
    // On the disk before it takes the target's place, so that a crash leaves one or the other.
    if (written && !output.Temporary.empty() && fsync(fileno(output.File)) != 0 && errno != EINVAL) {
        written = false;
        reason = errno;
    }
    if (std::fclose(output.File) != 0 && written) {
        written = false;
        reason = errno;
    }
    output.File = nullptr;
    if (written && !output.Temporary.empty()) {
        const StopsHeld held;
        // Replaced in one step: a reader sees the old file or the new one.
        written = rename(output.Temporary.c_str(), output.Target.c_str()) == 0;
        if (written) pending.store(false);
        reason = errno;
    }
    if (!written) {
        output.Why = reason != 0 ? std::strerror(reason) : "not every byte could be written";
        if (!output.Temporary.empty()) unlink(output.Temporary.c_str());
        pending.store(false);
    }
    Release();
    return written;
}

void DiscardWholeOutput(WholeOutput& output) {
    if (output.File != nullptr) std::fclose(output.File);
    output.File = nullptr;
    if (!output.Temporary.empty()) unlink(output.Temporary.c_str());
    pending.store(false);
    Release();
}
