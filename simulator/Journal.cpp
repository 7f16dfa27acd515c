#include "Journal.h"

#include <cstdio>
#include <mutex>

#include "Settings.h"

namespace sim {
namespace {

std::mutex& JournalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Opened on first use; calls come from the program's thread and the
// library's own, so every write holds the mutex.
std::FILE* JournalFile() {
    static std::FILE* file = [] {
        const auto path = Setting("JOURNAL");
        return path ? std::fopen(path->c_str(), "ab") : nullptr;
    }();
    return file;
}

void WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(JournalMutex());
    std::FILE* file = JournalFile();
    if (file == nullptr) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

}  // namespace

std::string JournalPointer(const void* pointer) { return pointer != nullptr ? "ptr" : "null"; }

void JournalCall(const char* entryPoint, std::initializer_list<std::string> arguments,
                 const std::string& result) {
    std::string line = entryPoint;
    for (const std::string& argument : arguments) line += " " + argument;
    line += " -> " + result;
    WriteLine(line);
}

void JournalEvent(const char* event, const std::string& detail) {
    WriteLine(std::string("@") + event + (detail.empty() ? "" : " " + detail));
}

bool JournalUnavailable() {
    std::lock_guard<std::mutex> lock(JournalMutex());
    return Setting("JOURNAL") && JournalFile() == nullptr;
}

}  // namespace sim
