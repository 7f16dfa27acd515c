#include "Journal.h"

#include <mutex>

#include "AppendFile.h"
#include "Complaint.h"
#include "FileUse.h"
#include "Settings.h"

namespace sim {
namespace {

std::mutex& JournalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Whether the journal names the trace being replayed, or its data file,
// which lines appended to it would spoil for the next replay.
bool OnTheTrace(const std::string& path) {
    const auto trace = Setting("REPLAY");
    return trace && (standin::SameFile(path, *trace) || standin::SameFile(path, *trace + ".data"));
}

struct JournalFile {
    standin::AppendFile* File = nullptr;
    bool OnTrace = false;  // refused: it names the trace or its data file
};

// Opened on first use; calls come from the program's thread and the
// library's own, so every use holds the mutex. Opened by the first line, the
// lifetime's @Load, it is closed after whatever journals as it is destroyed.
const JournalFile& TheJournal() {
    static const JournalFile journal = []() -> JournalFile {
        const auto path = Setting("JOURNAL");
        if (!path) return {};
        if (OnTheTrace(*path)) return {nullptr, true};
        static standin::AppendFile file(
            *path, "VKSIM_JOURNAL=" + Escaped(*path) + ": a line could not be written; the journal is incomplete",
            Complain, standin::AppendLock::None);
        return {&file, false};
    }();
    return journal;
}

standin::AppendFile* Journal() { return TheJournal().File; }

void WriteLine(std::string line) {
    std::lock_guard<std::mutex> lock(JournalMutex());
    line += '\n';
    if (standin::AppendFile* journal = Journal()) journal->Write(line.data(), line.size());
}

}  // namespace

void JournalCall(const std::string& call, const std::string& result) {
    WriteLine(standin::JournalLine(call, result));
}

void JournalEvent(const char* event, const std::string& detail) { WriteLine(standin::EventLine(event, detail)); }

std::optional<std::string> JournalUnavailable() {
    std::lock_guard<std::mutex> lock(JournalMutex());
    if (TheJournal().OnTrace) return "a file other than VKSIM_REPLAY's trace and its data file";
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
