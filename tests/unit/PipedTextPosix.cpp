#include "PipedText.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// A pipe opened again through its descriptor's path; the writer's thread
// writes the text and closes its end. The pipe's first read end stays open
// until the end, so that the writer never writes to a pipe no one reads.
class PosixPipe : public PipedText {
public:
    PosixPipe(const std::string& text, const int ends[2])
        : read_(ends[0]), path_("/dev/fd/" + std::to_string(ends[0])) {
        const int write = ends[1];
        writer_ = std::thread([text, write] {
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t written = ::write(write, text.data() + at, text.size() - at);
                if (written <= 0) break;
                at += static_cast<std::size_t>(written);
            }
            close(write);
        });
    }

    // Whatever the reader left is read here, so that the writer ends.
    ~PosixPipe() override {
        char rest[4096];
        while (read(read_, rest, sizeof rest) > 0) {
        }
        writer_.join();
        close(read_);
    }

    const std::string& Path() const override { return path_; }

private:
    int read_;
    std::string path_;
    std::thread writer_;
};

}  // namespace

std::unique_ptr<PipedText> PipedText::Make(const std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) return nullptr;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return std::make_unique<PosixPipe>(text, ends);
}
