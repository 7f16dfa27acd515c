#include "Journal.h"

#include <mutex>

#include "AppendFile.h"
#include "Complaint.h"
#include "Settings.h"

namespace sim {
namespace {

std::mutex& JournalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Opened on first use; calls come from the program's thread and the
// library's own, so every use holds the mutex. Never closed: what is
// destroyed at exit (the streams, the lifetime) still journals, and every
// line is flushed as it is written.
standin::AppendFile* Journal() {
    static standin::AppendFile* const journal = []() -> standin::AppendFile* {
        const auto path = Setting("JOURNAL");
        if (!path) return nullptr;
        return new standin::AppendFile(
            *path, "VKSIM_JOURNAL=" + Escaped(*path) + ": a line could not be written; the journal is incomplete",
            Complain);
    }();
    return journal;
}

void WriteLine(std::string line) {
    std::lock_guard<std::mutex> lock(JournalMutex());
    line += '\n';
    if (standin::AppendFile* journal = Journal()) journal->Write(line.data(), line.size());
}

}  // namespace

void JournalCall(const char* entryPoint, std::initializer_list<std::string> arguments,
                 const std::string& result) {
    WriteLine(standin::JournalLine(entryPoint, arguments, result));
}

void JournalEvent(const char* event, const std::string& detail) { WriteLine(standin::EventLine(event, detail)); }

std::optional<std::string> JournalUnavailable() {
    std::lock_guard<std::mutex> lock(JournalMutex());
    const standin::AppendFile* journal = Journal();
    if (journal == nullptr) return std::nullopt;
    switch (journal->Opening()) {
        case FileOpening::Opened:
            return std::nullopt;
        case FileOpening::NoReader:
            return "a FIFO that is being read, or the name of a file that can be created";
        case FileOpening::Failed:
        case FileOpening::NotUsable:
            break;
    }
    return "the name of a file that can be created";
}

}  // namespace sim
