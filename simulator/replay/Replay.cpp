// The replay's trace and the program's place in it: which traced call comes
// next, and the departure, said once, after which every call fails.
#include <atomic>
#include <cstring>
#include <mutex>

#include "Complaint.h"
#include "Journal.h"
#include "Model.h"
#include "OutsideFile.h"
#include "Replay.h"
#include "ReplaySession.h"
#include "Settings.h"
#include "SettingsCheck.h"

namespace sim {
namespace replay {
namespace {

// The model files, so that a trace of the other model is refused.
constexpr const char* kModelFiles[] = {"vkq210api.dll", "vkq250api.dll"};

// Made as the library loads, so that it outlives the replay's scan and
// stream threads, which are made on first use and so end before it.
Session session;
std::mutex placeMutex;  // guards nextCall
std::size_t nextCall = 0;
std::atomic<bool> departed{false};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Reads the whole file; false (and errno's reason) when it can't.
bool ReadWhole(const std::string& path, std::string& text, std::string& reason) {
    const OpenedFile opened = OpenOutsideFile(path, FileUse::Read);
    std::FILE* file = opened.File;
    if (file == nullptr) {
        reason = std::strerror(opened.Error);
        return false;
    }
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) reason = "a read failed";
    return !failed;
}

// The line of the first read that the data file can't hold, or 0.
std::size_t FirstReadBeyond(const Trace& trace, std::uint64_t size, std::uint64_t& needed) {
    needed = 0;
    for (const TracedCallback& callback : trace.Callbacks) {
        for (const TracedCall& read : callback.Reads) {
            needed += read.Bytes;
            if (needed > size) return read.Line;
        }
    }
    return 0;
}

std::optional<std::string> Load() {
    session.File = Setting("REPLAY").value_or("");
    session.Fast = Setting("REPLAY_PACE").value_or("traced") == "fast";
    const std::string setting = "VKSIM_REPLAY=" + Escaped(session.File) + ": ";
    std::string text;
    std::string reason;
    if (!ReadWhole(session.File, text, reason)) return setting + "the trace can't be read: " + reason;
    // Nothing to answer from: an empty file, or a FIFO that no one writes.
    if (text.empty()) return setting + "the trace is empty";
    if (auto fault = ReadTrace(text, session.Traced)) {
        return setting + "line " + std::to_string(fault->Line) + ": " + fault->Reason;
    }
    const std::string traced = Lower(session.Traced.LibraryFile);
    for (const char* model : kModelFiles) {
        if (traced == model && traced != LibraryFile()) {
            return setting + "line " + std::to_string(session.Traced.LoadedLine) + ": a trace of " +
                   model + ", not of " + LibraryFile();
        }
    }
    if (session.Traced.DataBytes == 0) return std::nullopt;
    const std::string dataFile = session.File + ".data";
    session.Data = OpenOutsideFile(dataFile, FileUse::Read).File;
    std::uint64_t size = 0;
    if (session.Data != nullptr && std::fseek(session.Data, 0, SEEK_END) == 0) {
        const long end = std::ftell(session.Data);
        size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        std::fseek(session.Data, 0, SEEK_SET);
    }
    std::uint64_t needed = 0;
    const std::size_t line = FirstReadBeyond(session.Traced, size, needed);
    if (line == 0) return std::nullopt;
    return setting + "line " + std::to_string(line) + ": the data file " + Escaped(dataFile) + " holds " +
           std::to_string(size) + " bytes, the trace has handed out " + std::to_string(needed) +
           " by here";
}

}  // namespace

const Session& TheSession() { return session; }

Clock::time_point Due(Clock::time_point began, std::int64_t ns) {
    if (session.Fast || ns <= 0) return began;
    return began + std::chrono::nanoseconds(ns);
}

void Depart(std::size_t line, const std::string& traced, const std::string& instead) {
    if (departed.exchange(true)) return;
    const std::string text = "VKSIM_REPLAY=" + Escaped(session.File) + ": line " + std::to_string(line) +
                             ": " + Escaped(traced) + ", " + Escaped(instead) + "; every call fails from here";
    Complain(text);
    JournalEvent("Departure", text);
}

bool Departed() { return departed.load(); }

const TracedCall* Take(const std::string& call) {
    if (!SettingsAccepted()) return nullptr;
    std::lock_guard<std::mutex> lock(placeMutex);
    if (departed.load()) return nullptr;
    const std::vector<TracedCall>& calls = session.Traced.Calls;
    if (nextCall >= calls.size()) {
        Depart(session.Traced.Lines, "the trace ends there", "the program called " + call);
        return nullptr;
    }
    const TracedCall& traced = calls[nextCall];
    if (traced.Call != call) {
        Depart(traced.Line, "the trace has " + traced.Call, "the program called " + call);
        return nullptr;
    }
    ++nextCall;
    return &traced;
}

std::size_t NextCall() {
    std::lock_guard<std::mutex> lock(placeMutex);
    return nextCall;
}

void DepartIfStill(std::size_t index) {
    std::lock_guard<std::mutex> lock(placeMutex);
    if (nextCall > index || departed.load()) return;
    const std::vector<TracedCall>& calls = session.Traced.Calls;
    if (index >= calls.size()) return;  // the trace ends: nothing is awaited
    Depart(calls[index].Line, "the trace has " + calls[index].Call + " by now",
           "the program called nothing");
}

}  // namespace replay

bool Replaying() {
    // Asked by every call: the settings are read once, and so is this.
    static const bool replaying = Setting("REPLAY").has_value();
    return replaying;
}

std::optional<std::string> LoadReplay() {
    static const std::optional<std::string> refusal = replay::Load();
    return refusal;
}

}  // namespace sim
