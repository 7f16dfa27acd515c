/*
 * Measures two baseline costs in the bench's own process and reads the length of a scan from a
 * trace. Each measurement repeats its work for a number of rounds and returns the median, which is
 * 0 when there are no rounds. ScanSpan yields a duration of the kind WakingThreadCpuMs takes as
 * its span.
 */
#include "TracerFloors.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Child.h"
#include "Table.h"

namespace bench {
namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// Reads the clock of the calling thread, so both readings of a difference must be taken on the
// thread being measured.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The seconds at the start of a trace line.
double LineTime(const std::string& line) { return std::stod(line.substr(0, line.find(' '))); }

}  // namespace

double TraceWritesMs(const std::string& trace, const std::string& folder, int rounds) {
    const std::vector<std::string> lines = Lines(trace);
    const std::string path = folder + "/writes-alone.txt";
    std::vector<double> took;
    for (int round = 0; round < rounds; ++round) {
        // The file is opened for appending, so the previous round's must go first for each round
        // to start empty.
        unlink(path.c_str());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return 0;
        const Clock::time_point start = Clock::now();
        bool written = true;
        for (const std::string& line : lines) {
            // After a failed or short write the remaining lines are skipped, and the function
            // returns 0 instead of a median.
            written = written && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        }
        const Clock::time_point end = Clock::now();
        close(fd);
        if (!written) return 0;
        took.push_back(Milliseconds(start, end));
    }
    unlink(path.c_str());
    return Median(took);
}

double WakingThreadCpuMs(std::chrono::milliseconds span, int rounds) {
    std::vector<double> cpu;
    for (int round = 0; round < rounds; ++round) {
        double used = 0;
        // The condition is never notified, so each wait ends by its timeout or a spurious wake.
        // The thread sets used before it ends and it is read after join, so it needs no lock.
        std::thread waker([&] {
            std::mutex mutex;
            std::condition_variable never;
            const double before = ThreadCpuMs();
            const Clock::time_point end = Clock::now() + span;
            std::unique_lock<std::mutex> lock(mutex);
            while (Clock::now() < end) never.wait_until(lock, Clock::now() + std::chrono::milliseconds(1));
            used = ThreadCpuMs() - before;
        });
        waker.join();
        cpu.push_back(used);
    }
    return Median(cpu);
}

// Counts from the first BlockScan line; level lines before it are ignored, and each later one
// moves the end. Lines at 2.0 and 2.25 seconds give 250 ms.
std::chrono::milliseconds ScanSpan(const std::string& trace) {
    double first = -1;
    double last = -1;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (first < 0 && line.find("| BlockScan ") != std::string::npos) first = LineTime(line);
        if (first >= 0 && line.find("| @ScanLevel ") != std::string::npos) last = LineTime(line);
    }
    // With no level line after the scan's start, last is still -1 and so below first.
    if (first < 0 || last < first) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>((last - first) * 1e3));
}

}  // namespace bench
