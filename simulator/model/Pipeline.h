// Pipelined tuning: the tuner holds the last two frequencies handed to it and
// measures the earlier one while it settles on the latest, so a reading always
// belongs to the frequency handed over before the latest one.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "DerivedSettings.h"
#include "FmBand.h"
#include "Settings.h"
#include "TraceReader.h"

namespace sim {

// Results of the pipelined calls; 0 is success.
inline constexpr std::int32_t kPipelineDone = 0;
inline constexpr std::int32_t kPipelineNotOpen = 1;      // a wrong handle, or no open receiver
inline constexpr std::int32_t kPipelineNullPointer = 2;  // a reading field without a place to go
inline constexpr std::int32_t kPipelineNotFilled = 3;    // fewer than two frequencies handed over
inline constexpr std::int32_t kPipelineNoLock = 4;       // the scenario's chosen failure, by default

// The scenario, as the settings shape it when the receiver opens.
struct PipelinePlan {
    std::chrono::microseconds CallTime{0};         // VKSIM_TUNE_US
    std::uint32_t Seed = 1;                        // VKSIM_SEED
    CallSet TuneFailCalls;                         // VKSIM_SETFREQ_FAIL_CALLS
    std::set<std::uint32_t> TuneFailFrequencies;   // VKSIM_SETFREQ_FAIL_FREQS
    CallSet ReadFailCalls;                         // VKSIM_GETSS_FAIL_CALLS
    std::set<std::uint32_t> ReadFailFrequencies;   // VKSIM_GETSS_FAIL_FREQS
    std::int32_t TuneFailure = kPipelineNoLock;    // VKSIM_SETFREQ_FAIL_RESULT
    std::int32_t ReadFailure = kPipelineNoLock;    // VKSIM_GETSS_FAIL_RESULT
    std::map<std::uint32_t, std::uint32_t> SS;     // VKSIM_READING_SS: frequency -> value
    std::map<std::uint32_t, std::uint32_t> RawSS;  // VKSIM_READING_RAWSS
    std::map<std::uint32_t, std::uint32_t> RSSI;   // VKSIM_READING_RSSI
    std::map<std::uint32_t, std::uint32_t> AGC;    // VKSIM_READING_AGC
};

PipelinePlan MakePipelinePlan(const SettingValues& settings);

// The tuner's rule, taking no time: what the simulated receiver does at each
// pipelined call on the open receiver, and what a trace is answered by when
// its settings are derived.
class Tuner {
public:
    explicit Tuner(PipelinePlan plan = {}) : plan_(std::move(plan)) {}

    // Hands over the next frequency; restart drops what the pipeline held.
    // A call whose failure is forced counts, fails and hands over nothing.
    std::int32_t Tune(std::uint32_t frequency, bool restart, bool forcedFailure = false);
    // The reading of the frequency handed over before the latest one, and
    // that frequency. Nothing is written on failure, a forced one too.
    std::int32_t Read(FmReading& reading, std::uint32_t& frequency, bool forcedFailure = false);
    // The frequency the next reading belongs to, once two were handed over.
    const std::optional<std::uint32_t>& Earlier() const { return earlier_; }
    // Calls made since the receiver opened: the next one is this plus 1.
    std::uint32_t TuneCalls() const { return tuneCalls_; }
    std::uint32_t ReadCalls() const { return readCalls_; }
    PipelinePlan& Plan() { return plan_; }

private:
    PipelinePlan plan_;
    std::optional<std::uint32_t> earlier_;
    std::optional<std::uint32_t> latest_;
    std::uint32_t tuneCalls_ = 0;
    std::uint32_t readCalls_ = 0;
};

// Empties the pipeline, restarts the call numbers and takes up the scenario
// settings; on opening and closing the receiver.
void ResetPipeline();
// As Tuner, each call taking the tuner's time.
std::int32_t PipelineTune(std::uint32_t frequency, bool restart, bool forcedFailure);
std::int32_t PipelineRead(FmReading& reading, std::uint32_t& frequency, bool forcedFailure);

// The pipeline's settings that answer the trace's SetFreqPipelined and
// GetSSPipelined calls as traced: the tuner's time, the chosen failures (by
// frequency where that gives the same answers, else by call) and their
// result, and the readings that differ from the band's. The forced results
// derived before are taken as they stand. What still answers otherwise is
// said in a note.
void DerivePipeline(const Trace& trace, DerivedSettings& derived);

}  // namespace sim
