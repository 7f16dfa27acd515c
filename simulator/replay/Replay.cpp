// The replay's trace and the program's place in it: which traced call comes
// next, and the departure, said once, after which every call fails.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Complaint.h"
#include "FileUse.h"
#include "Journal.h"
#include "Model.h"
#include "Replay.h"
#include "ReplaySession.h"
#include "Settings.h"

namespace sim {
namespace replay {
namespace {

// The model files, so that a trace of the other model is refused.
constexpr const char* kModelFiles[] = {"vkq210api.dll", "vkq250api.dll"};

// The replay's state, made as the library loads (Lifetime.cpp asks for it
// first), so that it outlives the replay's scan and stream threads, which
// are made on first use and so end before it, and is still there when the
// library's end says what the program left untaken.
struct Place {
    Session Loaded;
    std::mutex Mutex;  // guards Next
    std::size_t Next = 0;  // the index of the next traced call
    std::atomic<bool> Departed{false};
    // The steady clock's count at the program's first call, which the
    // trace's times count from.
    std::atomic<Clock::rep> StartedAt{0};
    std::atomic<bool> Accepted{false};  // the trace is loaded and answers
};

Place& ThePlace() {
    static Place place;
    return place;
}

// How long after its traced time the program's next call may come once it
// has nothing left to wait on, before the replay calls it a departure.
constexpr auto kGrace = std::chrono::seconds(1);

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Beyond these a file is not a trace (e.g. /dev/zero, read for ever): the
// longest line the tracer writes is a path, and ten million lines take some
// 400 MB to 1 GB. A 32-bit process must hold the text and what it answers.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;
constexpr std::uint64_t kLargestTrace = sizeof(void*) >= 8 ? std::uint64_t{1} << 31 : std::uint64_t{1} << 28;

// Reads the whole trace; false, and why not (a line of its own, e.g. "line
// 3: longer than ..."), when it can't, or it is beyond the bounds.
bool ReadWhole(const std::string& path, std::string& text, std::string& reason) {
    const OpenedFile opened = standin::OpenForUse(path, standin::FileUse::Read);
    std::FILE* file = opened.File;
    if (file == nullptr) {
        reason = std::string("the trace can't be read: ") + std::strerror(opened.Error);
        return false;
    }
    char buffer[65536];
    std::size_t lineStart = 0;
    std::size_t lines = 1;
    for (std::size_t got; reason.empty() && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        if (text.size() + got > kLargestTrace) {
            reason = "the trace is larger than " + std::to_string(kLargestTrace) + " bytes";
            break;
        }
        const std::size_t from = text.size();
        text.append(buffer, got);
        for (std::size_t end = text.find('\n', from); end != std::string::npos; end = text.find('\n', end + 1)) {
            if (end - lineStart > kLongestLine) break;
            lineStart = end + 1;
            ++lines;
        }
        if (text.size() - lineStart > kLongestLine) {
            reason = "line " + std::to_string(lines) + ": longer than " + std::to_string(kLongestLine) + " bytes";
        }
    }
    if (reason.empty() && std::ferror(file) != 0) reason = "the trace can't be read: a read failed";
    std::fclose(file);
    return reason.empty();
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
    Session& session = ThePlace().Loaded;
    session.File = Setting("REPLAY").value_or("");
    session.Fast = Setting("REPLAY_PACE").value_or("traced") == "fast";
    const std::string setting = "VKSIM_REPLAY=" + Escaped(session.File) + ": ";
    std::string text;
    std::string reason;
    if (!ReadWhole(session.File, text, reason)) return setting + reason;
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
    session.DataFile = session.File + ".data";
    // Read from its start, as far as its size: a regular file alone has both.
    const OpenedFile data = standin::OpenForUse(session.DataFile, standin::FileUse::Check);
    if (data.Result == FileOpening::NotUsable) {
        return setting + "the data file " + Escaped(session.DataFile) + " is not a regular file";
    }
    session.Data = data.File;
    std::uint64_t size = 0;
    if (session.Data != nullptr && std::fseek(session.Data, 0, SEEK_END) == 0) {
        const long end = std::ftell(session.Data);
        size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        std::fseek(session.Data, 0, SEEK_SET);
    }
    std::uint64_t needed = 0;
    const std::size_t line = FirstReadBeyond(session.Traced, size, needed);
    if (line == 0) return std::nullopt;
    return setting + "line " + std::to_string(line) + ": the data file " + Escaped(session.DataFile) + " holds " +
           std::to_string(size) + " bytes, the trace has handed out " + std::to_string(needed) +
           " by here";
}

}  // namespace

const Session& TheSession() { return ThePlace().Loaded; }

namespace {

Clock::time_point Started() { return Clock::time_point(Clock::duration(ThePlace().StartedAt.load())); }

// What the trace has at ns, on the replay's clock.
Clock::time_point Traced(std::int64_t ns) {
    const std::vector<TracedCall>& calls = ThePlace().Loaded.Traced.Calls;
    return Started() + std::chrono::nanoseconds(ns - (calls.empty() ? 0 : calls.front().StartNs));
}

}  // namespace

Clock::time_point Due(std::int64_t ns) { return ThePlace().Loaded.Fast ? Started() : Traced(ns); }

Clock::time_point Overdue(std::int64_t ns) { return std::max(Traced(ns), Clock::now()) + kGrace; }

void EndHere(std::size_t line, const std::string& why) {
    Place& place = ThePlace();
    if (place.Departed.exchange(true)) return;
    const std::string text = "VKSIM_REPLAY=" + Escaped(place.Loaded.File) + ": line " + std::to_string(line) +
                             ": " + why + "; every call fails from here";
    Complain(text);
    JournalEvent("Departure", text);
}

void Depart(std::size_t line, const std::string& traced, const std::string& instead) {
    EndHere(line, Escaped(traced) + ", " + Escaped(instead));
}

bool Departed() { return ThePlace().Departed.load(); }

const TracedCall* Take(const std::string& call, Clock::time_point called) {
    Place& place = ThePlace();
    std::lock_guard<std::mutex> lock(place.Mutex);
    if (place.Departed.load()) return nullptr;
    const std::vector<TracedCall>& calls = place.Loaded.Traced.Calls;
    if (place.Next >= calls.size()) {
        Depart(place.Loaded.Traced.Lines, "the trace ends there", "the program called " + call);
        return nullptr;
    }
    const TracedCall& traced = calls[place.Next];
    if (traced.Call != call) {
        Depart(traced.Line, "the trace has " + traced.Call, "the program called " + call);
        return nullptr;
    }
    if (place.Next == 0) place.StartedAt.store(called.time_since_epoch().count());
    ++place.Next;
    return &traced;
}

std::size_t NextCall() {
    Place& place = ThePlace();
    std::lock_guard<std::mutex> lock(place.Mutex);
    return place.Next;
}

void DepartIfStill(std::size_t index) {
    Place& place = ThePlace();
    std::lock_guard<std::mutex> lock(place.Mutex);
    if (place.Next > index || place.Departed.load()) return;
    const std::vector<TracedCall>& calls = place.Loaded.Traced.Calls;
    if (index >= calls.size()) return;  // the trace ends: nothing is awaited
    Depart(calls[index].Line, "the trace has " + calls[index].Call + " by now",
           "the program called nothing");
}

}  // namespace replay

void MakeReplayState() { replay::ThePlace(); }

void EndReplay() {
    replay::Place& place = replay::ThePlace();
    std::lock_guard<std::mutex> lock(place.Mutex);
    const std::vector<TracedCall>& calls = place.Loaded.Traced.Calls;
    if (!place.Accepted.load() || place.Departed.load() || place.Next >= calls.size()) return;
    const std::size_t left = calls.size() - place.Next;
    const std::string text = "VKSIM_REPLAY=" + Escaped(place.Loaded.File) + ": line " +
                             std::to_string(calls[place.Next].Line) + ": the replay ends with " +
                             std::to_string(left) + " traced call" + (left == 1 ? "" : "s") + " untaken, from " +
                             Escaped(calls[place.Next].Call) + " on";
    Complain(text);
    JournalEvent("Untaken", text);
}

bool Replaying() {
    // Asked by every call: the settings are read once, and so is this.
    static const bool replaying = Setting("REPLAY").has_value();
    return replaying;
}

std::optional<std::string> LoadReplay() {
    static const std::optional<std::string> refusal = [] {
        std::optional<std::string> why = replay::Load();
        replay::ThePlace().Accepted.store(!why);
        return why;
    }();
    return refusal;
}

}  // namespace sim
