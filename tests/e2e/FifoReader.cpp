// A reader at the far end of a FIFO, in a process of its own (Harness.h).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HarnessParts.h"

namespace e2e {
namespace fs = std::filesystem;

void FifoReader::Plant(const fs::path& fifo, const fs::path& copy) {
    fifo_ = fifo;
    copy_ = copy;
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0644), 0);
    reader_ = fork();
    if (reader_ == 0) {
        execl("/bin/sh", "sh", "-c", "exec cat \"$0\" > \"$1\"", fifo_.c_str(), copy_.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Planted once the reader is there: a writer of our own, held open until
    // Received, so that the reader sees no end before the program's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((holder_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(holder_, 0) << "the FIFO's reader never came";
}

std::string FifoReader::Received() {
    if (reader_ <= 0) return {};
    if (holder_ >= 0) close(holder_);
    holder_ = -1;
    int status = 0;
    waitpid(reader_, &status, 0);
    reader_ = 0;
    return ReadFile(copy_);
}

FifoReader::~FifoReader() {
    if (holder_ >= 0) close(holder_);
    if (reader_ > 0) {
        kill(reader_, SIGKILL);
        waitpid(reader_, nullptr, 0);
    }
}

}  // namespace e2e
