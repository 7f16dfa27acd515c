// The replay's trace and the program's place in it: which traced call comes
// next, and the departure, said once, after which every call fails.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "Complaint.h"
#include "FileUse.h"
#include "Journal.h"
#include "Model.h"
#include "Replay.h"
#include "ReplaySession.h"
#include "Settings.h"
#include "SettingsCheck.h"
#include "TraceFile.h"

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

std::optional<std::string> Load() {
    Session& session = ThePlace().Loaded;
    session.File = Setting("REPLAY").value_or("");
    session.Fast = Setting("REPLAY_PACE").value_or("traced") == "fast";
    const std::string setting = "VKSIM_REPLAY=" + Escaped(session.File) + ": ";
    if (auto reason = ReadTraceFile(session.File, session.Traced)) return setting + *reason;
    const std::string traced = Lower(session.Traced.LibraryFile);
    for (const char* model : kModelFiles) {
        if (traced == model && traced != LibraryFile()) {
            return setting + "line " + std::to_string(session.Traced.LoadedLine) + ": a trace of " +
                   model + ", not of " + LibraryFile();
        }
    }
    TraceData data;
    const std::optional<std::string> reason = OpenTraceData(session.File, session.Traced, data);
    session.DataFile = data.File;
    session.Data = data.Data;
    if (reason) return setting + *reason;
    return std::nullopt;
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

bool EndsAtLoss(std::size_t line) {
    const std::vector<TracedMark>& marks = ThePlace().Loaded.Traced.Marks;
    const auto loss = std::find_if(marks.begin(), marks.end(), [](const TracedMark& mark) { return mark.LinesLost(); });
    if (loss == marks.end() || line <= loss->Line) return false;
    EndHere(loss->Line, "the trace lost what came here, " + Escaped(loss->Name + " " + loss->Detail));
    return true;
}

const TracedCall* Take(const std::string& call, Clock::time_point called) {
    Place& place = ThePlace();
    std::lock_guard<std::mutex> lock(place.Mutex);
    if (place.Departed.load()) return nullptr;
    const std::vector<TracedCall>& calls = place.Loaded.Traced.Calls;
    if (place.Next >= calls.size()) {
        if (!EndsAtLoss(static_cast<std::size_t>(-1))) {
            Depart(place.Loaded.Traced.Lines, "the trace ends there", "the program called " + call);
        }
        return nullptr;
    }
    const TracedCall& traced = calls[place.Next];
    if (EndsAtLoss(traced.Line)) return nullptr;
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
    if (EndsAtLoss(calls[index].Line)) return;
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
