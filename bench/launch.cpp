// Starts one program for the bench and reports what the kernel counted for
// it. A forked child's peak memory counts from a copy of its parent's pages,
// and the bench is far larger than a trivial program: this launcher is small,
// so the figure is the program's own. It forks and runs the program given as
// its argument, waits for it and writes one line to descriptor 3:
// "<start ns> <end ns> <user us> <system us> <peak kB> <voluntary switches>
// <main thread ns> <status>", the times on the monotonic clock, which is the
// bench's steady clock. The main thread's CPU time (-1 when unknown) tells the
// program's own work from that of the library's threads.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kReport = 3;

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The CPU time of the process's first thread, read while it is a zombie: the
// library's threads are gone by then, their time counted into the process's.
long long MainThreadNanoseconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return -1;
    long long running = -1;
    if (std::fscanf(file, "%lld", &running) != 1) running = -1;
    std::fclose(file);
    return running;
}

long long Microseconds(const timeval& time) {
    return static_cast<long long>(time.tv_sec) * 1000000LL + time.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const long long started = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(kReport);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    // The bench sees the end of the output once the program's copy is closed.
    close(STDOUT_FILENO);
    if (pid < 0) return 2;

    // Ended, but not yet reaped, so that its first thread can still be read.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) return 2;
    }
    const long long exited = Now();
    const long long mainThread = MainThreadNanoseconds(pid);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 2;
    }
    dprintf(kReport, "%lld %lld %lld %lld %ld %ld %lld %d\n", started, exited,
            Microseconds(usage.ru_utime), Microseconds(usage.ru_stime), usage.ru_maxrss,
            usage.ru_nvcsw, mainThread, status);
    return 0;
}
