#include "Journal.h"

#include <cstdio>
#include <mutex>

#include "Complaint.h"
#include "JournalFile.h"
#include "Settings.h"

namespace sim {
namespace {

std::mutex& JournalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Opened on first use; calls come from the program's thread and the
// library's own, so every use holds the mutex.
struct JournalState {
    OpenedJournal Opened;
    bool WriteFailed = false;  // said once, on standard error
};

JournalState& State() {
    static JournalState state = [] {
        const auto path = Setting("JOURNAL");
        return JournalState{path ? OpenJournalFile(*path) : OpenedJournal{}};
    }();
    return state;
}

void WriteLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(JournalMutex());
    JournalState& state = State();
    std::FILE* file = state.Opened.File;
    if (file == nullptr) return;
    const bool written = std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF &&
                         std::fflush(file) == 0;
    // The run goes on without the lines that are lost: they are the tests'
    // and the developer's, not the program's.
    if (!written && !state.WriteFailed) {
        state.WriteFailed = true;
        Complain("VKSIM_JOURNAL=" + Escaped(Setting("JOURNAL").value_or("")) +
                 ": a line could not be written; the journal is incomplete");
    }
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

std::optional<std::string> JournalUnavailable() {
    std::lock_guard<std::mutex> lock(JournalMutex());
    if (!Setting("JOURNAL")) return std::nullopt;
    switch (State().Opened.Result) {
        case JournalOpening::Opened:
            return std::nullopt;
        case JournalOpening::NoReader:
            return "a FIFO that is being read, or the name of a file that can be created";
        case JournalOpening::Failed:
            break;
    }
    return "the name of a file that can be created";
}

}  // namespace sim
