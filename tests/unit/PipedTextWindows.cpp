#include "PipedText.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <windows.h>

namespace {

// A named pipe of one instance, which a reader opens by its name; the
// writer's thread waits for it, writes the text and closes the pipe.
class WindowsPipe : public PipedText {
public:
    WindowsPipe(const std::string& text, HANDLE pipe, std::string path) : path_(std::move(path)) {
        writer_ = std::thread([text, pipe] {
            if (ConnectNamedPipe(pipe, nullptr) != 0 || GetLastError() == ERROR_PIPE_CONNECTED) {
                for (std::size_t at = 0; at < text.size();) {
                    DWORD written = 0;
                    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 65536));
                    if (WriteFile(pipe, text.data() + at, size, &written, nullptr) == 0 || written == 0) break;
                    at += written;
                }
                // Closed once read, not disconnected (which drops what is
                // unread): the reader then finds the pipe's end.
                FlushFileBuffers(pipe);
            }
            CloseHandle(pipe);
        });
    }

    // A pipe that no reader opened is opened here and read, so that the
    // writer ends.
    ~WindowsPipe() override {
        HANDLE reader = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (reader != INVALID_HANDLE_VALUE) {
            char rest[4096];
            DWORD got = 0;
            while (ReadFile(reader, rest, sizeof rest, &got, nullptr) != 0 && got > 0) {
            }
            CloseHandle(reader);
        }
        writer_.join();
    }

    const std::string& Path() const override { return path_; }

private:
    std::string path_;
    std::thread writer_;
};

}  // namespace

std::unique_ptr<PipedText> PipedText::Make(const std::string& text) {
    static std::atomic<int> made{0};
    const std::string path = "\\\\.\\pipe\\radio-piped-text-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++made);
    HANDLE pipe = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                                   nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsPipe>(text, pipe, path);
}
