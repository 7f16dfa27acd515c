// What the parts of a replay share: the trace as loaded, the pace, and the
// program's place in the trace's calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "Backends.h"
#include "PacedWait.h"
#include "ReceiverApi.h"
#include "TraceReader.h"

namespace sim::replay {

using Clock = std::chrono::steady_clock;

struct Session {
    std::string File;              // as VKSIM_REPLAY names it
    sim::Trace Traced;
    std::string DataFile;          // the trace's name with ".data"
    std::FILE* Data = nullptr;     // the bytes CodecRead handed out, in order
    bool Fast = false;             // VKSIM_REPLAY_PACE=fast: no waiting at all

    Session() = default;
    ~Session() {
        if (Data != nullptr) std::fclose(Data);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The loaded trace; only once LoadReplay has accepted it.
const Session& TheSession();

// When what the trace has at ns (since the tracer was loaded) is due: as
// long after the replay's start (the program's first call) as it came after
// the trace's first call, so that a call, level or callback that comes late
// is caught up rather than adding up; at once at the fast pace.
Clock::time_point Due(std::int64_t ns);
// When the program's call traced at ns is overdue, with nothing left for it
// to wait on: a second after its traced time, at either pace (what a program
// waits out itself, its patience, takes its traced time at the fast pace
// too), and a second from now at the earliest.
Clock::time_point Overdue(std::int64_t ns);

// The answer to the traced call taken: its traced result and, once it is
// journaled, effect(), then the wait until the trace has the call end. A call
// the traced library lacked is answered as the tracer did, at once.
template <typename Result>
Answer<Result> TracedAnswer(const TracedCall& traced, std::function<void()> effect = {}) {
    const auto value = static_cast<Result>(traced.Value);
    if (traced.Missing) return {value, [&traced] { standin::WaitUntil(Due(traced.StartNs)); }, true, true};
    return {value, [&traced, effect = std::move(effect)] {
                if (effect) effect();
                standin::WaitUntil(Due(traced.StartNs + traced.DurationNs));
            }};
}

// The next traced call when it is this one ("Name arg ..."), which the
// program made at `called`, taken; null when the run departed already, or
// departs now. The first call taken is the
// replay's start (the trace is loaded within it).
const TracedCall* Take(const std::string& call, Clock::time_point called);
// The replay can't go on at the trace's line, for the reason given (text
// that is already escaped): said once on standard error and in the journal;
// from here every call fails.
void EndHere(std::size_t line, const std::string& why);
// The program departs from the trace at its line: said once on standard
// error and in the journal; from here every call fails.
void Depart(std::size_t line, const std::string& traced, const std::string& instead);
bool Departed();
// Whether the trace lost lines before its line `line` (what was traced
// there may be among them): the replay then ends at the first loss, said as
// EndHere says it. Lines past every line: the trace's end.
bool EndsAtLoss(std::size_t line);
// The program's place: the index of the next traced call it is to make.
std::size_t NextCall();
// A departure when the program has made no call since `index` was next:
// what a scan or stream that the trace ends leaves to wait for.
void DepartIfStill(std::size_t index);

// The block scan's fill, from the traced levels of the call at this index,
// on a thread that begins once `hold` is released (the call journaled);
// false when the system has no thread to give.
bool StartFill(std::size_t blockScan, std::uint32_t* slots, std::shared_ptr<void>& hold);
void StopFill();
// The codec stream, from the traced callbacks of the call at this index,
// likewise; without a callback it idles until stopped.
bool StartStream(std::size_t codecStart, CodecCallback callback, void* context, std::shared_ptr<void>& hold);
// Runs what callbacks the trace has left (they began before the traced
// stop), then ends the stream.
void StopStream();
Answer<std::uint32_t> StreamRead(const Call<std::uint32_t>& call, void* buffer, std::uint32_t size);

}  // namespace sim::replay
