#include "Pipeline.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "PacedWait.h"
#include "SettingRules.h"
#include "TracedArguments.h"

namespace sim {

PipelinePlan MakePipelinePlan(const SettingValues& settings) {
    PipelinePlan plan;
    plan.CallTime = std::chrono::microseconds(settings.Number("TUNE_US", 200));
    plan.Seed = static_cast<std::uint32_t>(settings.Number("SEED", 1));
    plan.TuneFailCalls = settings.Calls("SETFREQ_FAIL_CALLS");
    plan.TuneFailFrequencies = settings.NumberSet("SETFREQ_FAIL_FREQS");
    plan.ReadFailCalls = settings.Calls("GETSS_FAIL_CALLS");
    plan.ReadFailFrequencies = settings.NumberSet("GETSS_FAIL_FREQS");
    plan.TuneFailure = static_cast<std::int32_t>(settings.Number("SETFREQ_FAIL_RESULT", kPipelineNoLock));
    plan.ReadFailure = static_cast<std::int32_t>(settings.Number("GETSS_FAIL_RESULT", kPipelineNoLock));
    plan.SS = settings.NumberMap("READING_SS");
    plan.RawSS = settings.NumberMap("READING_RAWSS");
    plan.RSSI = settings.NumberMap("READING_RSSI");
    plan.AGC = settings.NumberMap("READING_AGC");
    return plan;
}

namespace {

// A chosen value in place of the band's, read as a signed 32-bit number.
template <typename Field>
void Choose(const std::map<std::uint32_t, std::uint32_t>& chosen, std::uint32_t frequency,
            Field& field) {
    if (auto value = chosen.find(frequency); value != chosen.end()) {
        field = static_cast<Field>(static_cast<std::int32_t>(value->second));
    }
}

}  // namespace

std::int32_t Tuner::Tune(std::uint32_t frequency, bool restart, bool forcedFailure) {
    const std::uint32_t call = ++tuneCalls_;
    if (forcedFailure) return kPipelineNoLock;
    if (plan_.TuneFailCalls.Contains(call) || plan_.TuneFailFrequencies.count(frequency) != 0) {
        return plan_.TuneFailure;
    }
    if (restart) latest_.reset();
    earlier_ = latest_;
    latest_ = frequency;
    return kPipelineDone;
}

std::int32_t Tuner::Read(FmReading& reading, std::uint32_t& frequency, bool forcedFailure) {
    const std::uint32_t call = ++readCalls_;
    if (forcedFailure) return kPipelineNoLock;
    if (!earlier_) return kPipelineNotFilled;
    if (plan_.ReadFailCalls.Contains(call) || plan_.ReadFailFrequencies.count(*earlier_) != 0) {
        return plan_.ReadFailure;
    }
    frequency = *earlier_;
    reading = FmBandReading(frequency, plan_.Seed);
    Choose(plan_.SS, frequency, reading.SS);
    Choose(plan_.RawSS, frequency, reading.RawSS);
    Choose(plan_.RSSI, frequency, reading.RSSI);
    Choose(plan_.AGC, frequency, reading.AGC);
    return kPipelineDone;
}

namespace {

// The tuner of the open receiver, each call taking its time to within a few
// microseconds, not a timer tick; the lock is held for the call's whole
// time: the tuner does one thing at a time.
class Pipeline {
public:
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        tuner_ = Tuner(MakePipelinePlan(Settings()));
    }

    std::int32_t Tune(std::uint32_t frequency, bool restart, bool forcedFailure) {
        std::lock_guard<std::mutex> lock(mutex_);
        TakeTime();
        return tuner_.Tune(frequency, restart, forcedFailure);
    }

    std::int32_t Read(FmReading& reading, std::uint32_t& frequency, bool forcedFailure) {
        std::lock_guard<std::mutex> lock(mutex_);
        TakeTime();
        return tuner_.Read(reading, frequency, forcedFailure);
    }

private:
    void TakeTime() { standin::WaitUntil(std::chrono::steady_clock::now() + tuner_.Plan().CallTime); }

    std::mutex mutex_;  // guards the tuner
    Tuner tuner_;
};

Pipeline& ThePipeline() {
    static Pipeline pipeline;
    return pipeline;
}

}  // namespace

void ResetPipeline() { ThePipeline().Reset(); }

std::int32_t PipelineTune(std::uint32_t frequency, bool restart, bool forcedFailure) {
    return ThePipeline().Tune(frequency, restart, forcedFailure);
}

std::int32_t PipelineRead(FmReading& reading, std::uint32_t& frequency, bool forcedFailure) {
    return ThePipeline().Read(reading, frequency, forcedFailure);
}

// ---- From a trace

namespace {

bool IsTune(const TracedCall& call) { return call.Name == "SetFreqPipelined"; }
bool IsPipelined(const TracedCall& call) { return IsTune(call) || call.Name == "GetSSPipelined"; }

// One pipelined call of a trace, as the simulator answers it.
struct Answered {
    const TracedCall* Call = nullptr;
    bool Reached = false;  // it came to the tuner: the open receiver's handle, no null pointer
    std::uint32_t Number = 0;  // its entry point's count since the receiver opened, from 1
    std::optional<std::uint32_t> Frequency;  // handed over, or the one a read belongs to
    std::int32_t Result = 0;
    std::optional<FmReading> Reading;
};

FmReading TracedReading(const TracedCall& call) {
    const TracedCall::Reading& r = *call.Delivered;
    return {r.SS, r.RawSS, r.RSSI, r.AGC};
}

// The trace's pipelined calls answered by the tuner's rule and the exports'
// forced results under the settings, as the simulator answers the program
// that made them: the receiver open from a successful OpenRadioDevice to a
// CloseRadioDevice of its handle. Before a call reaches the tuner, choose
// (Tuner&, const TracedCall&) may shape the plan.
template <typename Chooser>
std::vector<Answered> AnswerTrace(const Trace& trace, const SettingValues& settings, Chooser choose) {
    const PipelinePlan plan = MakePipelinePlan(settings);
    const auto forcedTune = settings.OptionalNumber("RESULT_SetFreqPipelined");
    const auto forcedRead = settings.OptionalNumber("RESULT_GetSSPipelined");
    const bool opens = !settings.OptionalNumber("RESULT_OpenRadioDevice");  // 0 alone is accepted
    std::optional<Tuner> tuner;
    std::string handle;
    std::vector<Answered> answers;
    for (const TracedCall& call : trace.Calls) {
        if (call.Name == "OpenRadioDevice" && !call.Missing && opens && !tuner && call.Value != 0) {
            tuner.emplace(plan);
            handle = call.Result;
        }
        if (call.Name == "CloseRadioDevice" && !call.Missing && tuner && TracedArgument(call, 0) == handle) {
            tuner.reset();
        }
        if (!IsPipelined(call)) continue;
        Answered answer;
        answer.Call = &call;
        const bool tune = IsTune(call);
        const bool open = tuner && TracedArgument(call, 0) == handle;
        bool placed = true;
        for (std::size_t i = 1; !tune && i <= 4; ++i) placed = placed && TracedArgument(call, i) == "ptr";
        answer.Result = open ? kPipelineNullPointer : kPipelineNotOpen;
        answer.Reached = open && placed;
        if (answer.Reached) {
            choose(*tuner, call);
            if (tune) {
                answer.Number = tuner->TuneCalls() + 1;
                answer.Frequency = static_cast<std::uint32_t>(TracedNumber(call, 1));
                answer.Result = tuner->Tune(*answer.Frequency, TracedNumber(call, 2) != 0, forcedTune.has_value());
            } else {
                answer.Number = tuner->ReadCalls() + 1;
                answer.Frequency = tuner->Earlier();
                FmReading reading{};
                std::uint32_t frequency = 0;
                answer.Result = tuner->Read(reading, frequency, forcedRead.has_value());
                if (answer.Result == kPipelineDone) answer.Reading = reading;
            }
            const auto& forced = tune ? forcedTune : forcedRead;
            if (forced) {
                answer.Result = static_cast<std::int32_t>(*forced);
                answer.Reading.reset();
            }
        }
        answers.push_back(answer);
    }
    return answers;
}

std::vector<Answered> AnswerTrace(const Trace& trace, const SettingValues& settings) {
    return AnswerTrace(trace, settings, [](Tuner&, const TracedCall&) {});
}

bool Alike(const Answered& answer) {
    const TracedCall& call = *answer.Call;
    if (static_cast<std::int32_t>(call.Value) != answer.Result) return false;
    return !call.Delivered || (answer.Reading && *answer.Reading == TracedReading(call));
}

// Call numbers as the simulator takes them: single ones and first-last.
std::string Ranges(const std::vector<std::uint32_t>& calls) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < calls.size();) {
        std::size_t j = i;
        while (j + 1 < calls.size() && calls[j + 1] == calls[j] + 1) ++j;
        std::string item = std::to_string(calls[i]);
        if (j > i) item.append("-").append(std::to_string(calls[j]));
        items.push_back(item);
        i = j + 1;
    }
    return JoinedItems(items);
}

std::int64_t MedianNs(std::vector<std::int64_t> ns) {
    std::sort(ns.begin(), ns.end());
    return ns[(ns.size() - 1) / 2];
}

// The tuner's time: the lower of the two medians; what one entry point takes
// beyond the other is that call's own (a reading's four values), and the
// simulator takes the tuner's time in each. Within what the setting takes.
void Pace(const Trace& trace, DerivedSettings& derived) {
    std::optional<std::int64_t> tuner;
    for (const bool tune : {true, false}) {
        std::vector<std::int64_t> ns;
        for (const TracedCall& call : trace.Calls) {
            if (IsPipelined(call) && IsTune(call) == tune && !call.Missing) ns.push_back(call.DurationNs);
        }
        if (!ns.empty()) tuner = std::min(tuner.value_or(MedianNs(ns)), MedianNs(ns));
    }
    if (!tuner) return;
    const auto us = static_cast<std::uint64_t>((*tuner + 500) / 1000);
    derived.Set("TUNE_US", std::to_string(std::min(us, FindSetting("TUNE_US")->Item.Max)));
}

}  // namespace

void DerivePipeline(const Trace& trace, DerivedSettings& derived) {
    if (std::none_of(trace.Calls.begin(), trace.Calls.end(), IsPipelined)) return;
    Pace(trace, derived);
    // Each traced failure that reached the tuner, which would not fail it
    // of its own, made its chosen failure; the result they answer most.
    struct Chosen {
        std::vector<std::uint32_t> Numbers;
        std::set<std::uint32_t> Frequencies;
        std::map<std::int32_t, std::size_t> Results;
        bool ByFrequency = true;
    } chosen[2];  // SetFreqPipelined, GetSSPipelined
    const auto choose = [&chosen](Tuner& tuner, const TracedCall& call) {
        const bool tune = IsTune(call);
        if (call.Value == 0 || (!tune && !tuner.Earlier())) return;
        Chosen& these = chosen[tune ? 0 : 1];
        const std::uint32_t number = (tune ? tuner.TuneCalls() : tuner.ReadCalls()) + 1;
        (tune ? tuner.Plan().TuneFailCalls : tuner.Plan().ReadFailCalls).Ranges.emplace_back(number, number);
        these.Numbers.push_back(number);
        ++these.Results[static_cast<std::int32_t>(call.Value)];
        const auto frequency = tune ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(TracedNumber(call, 1)))
                                    : tuner.Earlier();
        these.Frequencies.insert(*frequency);
    };
    AnswerTrace(trace, derived.Values(), choose);
    const char* const names[2][2] = {{"SetFreqPipelined", "SETFREQ"}, {"GetSSPipelined", "GETSS"}};
    for (int i = 0; i < 2; ++i) {
        Chosen& these = chosen[i];
        if (these.Numbers.empty() || derived.Get(std::string("RESULT_") + names[i][0])) continue;
        const std::string setting = names[i][1];
        const auto most = std::max_element(these.Results.begin(), these.Results.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        if (most->first != kPipelineNoLock) {
            derived.Set(setting + "_FAIL_RESULT", std::to_string(static_cast<std::uint32_t>(most->first)));
        }
        // By frequency where that fails the very same calls.
        std::vector<std::string> frequencies;
        for (std::uint32_t frequency : these.Frequencies) frequencies.push_back(std::to_string(frequency));
        DerivedSettings byFrequency = derived;
        byFrequency.Set(setting + "_FAIL_FREQS", JoinedItems(frequencies));
        const SettingValues values = byFrequency.Values();
        bool same = !values.Refusal();
        if (same) {
            DerivedSettings numbered = derived;
            numbered.Set(setting + "_FAIL_CALLS", Ranges(these.Numbers));
            const std::vector<Answered> a = AnswerTrace(trace, values);
            const std::vector<Answered> b = AnswerTrace(trace, numbered.Values());
            same = a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                       return x.Result == y.Result && x.Reading == y.Reading;
                   });
        }
        if (same) {
            derived = byFrequency;
        } else {
            derived.Set(setting + "_FAIL_CALLS", Ranges(these.Numbers));
        }
    }
    // The readings that differ from the band's, frequency by frequency, where
    // the simulator reads the same frequency.
    std::map<std::uint32_t, FmReading> read;
    std::set<std::uint32_t> twice;
    for (const Answered& answer : AnswerTrace(trace, derived.Values())) {
        if (!answer.Call->Delivered || !answer.Reading || !answer.Frequency) continue;
        const FmReading traced = TracedReading(*answer.Call);
        const auto [at, fresh] = read.emplace(*answer.Frequency, traced);
        if (!fresh && !(at->second == traced)) twice.insert(*answer.Frequency);
    }
    std::vector<std::string> ss, raw, rssi, agc;
    const PipelinePlan plan = MakePipelinePlan(derived.Values());
    for (const auto& [frequency, reading] : read) {
        const FmReading band = FmBandReading(frequency, plan.Seed);
        const std::string at = std::to_string(frequency) + ":";
        if (reading.SS != band.SS) ss.push_back(at + std::to_string(reading.SS));
        if (reading.RawSS != band.RawSS) raw.push_back(at + std::to_string(reading.RawSS));
        if (reading.RSSI != band.RSSI) rssi.push_back(at + std::to_string(reading.RSSI));
        if (reading.AGC != band.AGC) agc.push_back(at + std::to_string(reading.AGC));
    }
    const std::pair<const char*, const std::vector<std::string>*> readings[] = {
        {"READING_SS", &ss}, {"READING_RAWSS", &raw}, {"READING_RSSI", &rssi}, {"READING_AGC", &agc}};
    for (const auto& [name, items] : readings) {
        if (items->empty()) continue;
        DerivedSettings with = derived;
        with.Set(name, JoinedItems(*items));
        if (!with.Values().Refusal()) derived = with;
    }
    // What the settings still answer otherwise.
    std::size_t counted[2] = {0, 0};
    const Answered* first[2] = {nullptr, nullptr};
    const std::vector<Answered> answers = AnswerTrace(trace, derived.Values());
    for (const Answered& answer : answers) {
        if (Alike(answer)) continue;
        const int i = IsTune(*answer.Call) ? 0 : 1;
        if (counted[i]++ == 0) first[i] = &answer;
    }
    for (int i = 0; i < 2; ++i) {
        if (first[i] == nullptr) continue;
        const TracedCall& call = *first[i]->Call;
        std::string settled = "-> " + std::to_string(first[i]->Result);
        if (static_cast<std::int32_t>(call.Value) == first[i]->Result) settled += " with another reading";
        derived.Note(std::string(names[i][0]) + ": " + std::to_string(counted[i]) +
                     (counted[i] == 1 ? " call answers" : " calls answer") +
                     " otherwise than traced, which no setting gives; the first at line " + std::to_string(call.Line) +
                     ", traced -> " + call.Result + ", settled " + settled);
    }
    if (!twice.empty()) {
        derived.Note("GetSSPipelined: the readings of " + std::to_string(*twice.begin()) +
                     " differ from one read to the next, which no setting gives");
    }
}

}  // namespace sim
