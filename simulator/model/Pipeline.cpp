#include "Pipeline.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "PacedWait.h"
#include "Settings.h"

namespace sim {
namespace {

// The scenario, as the settings shape it when the receiver opens.
struct PipelinePlan {
    std::chrono::microseconds CallTime{0};         // VKSIM_TUNE_US
    std::uint32_t Seed = 1;                        // VKSIM_SEED
    CallSet TuneFailCalls;                         // VKSIM_SETFREQ_FAIL_CALLS
    std::set<std::uint32_t> TuneFailFrequencies;   // VKSIM_SETFREQ_FAIL_FREQS
    CallSet ReadFailCalls;                         // VKSIM_GETSS_FAIL_CALLS
    std::set<std::uint32_t> ReadFailFrequencies;   // VKSIM_GETSS_FAIL_FREQS
    std::map<std::uint32_t, std::uint32_t> SS;     // VKSIM_READING_SS: frequency -> value
    std::map<std::uint32_t, std::uint32_t> RawSS;  // VKSIM_READING_RAWSS
    std::map<std::uint32_t, std::uint32_t> RSSI;   // VKSIM_READING_RSSI
    std::map<std::uint32_t, std::uint32_t> AGC;    // VKSIM_READING_AGC
};

PipelinePlan MakePlan() {
    PipelinePlan plan;
    plan.CallTime = std::chrono::microseconds(NumberSetting("TUNE_US", 200));
    plan.Seed = static_cast<std::uint32_t>(NumberSetting("SEED", 1));
    plan.TuneFailCalls = CallSetting("SETFREQ_FAIL_CALLS");
    plan.TuneFailFrequencies = NumberSetSetting("SETFREQ_FAIL_FREQS");
    plan.ReadFailCalls = CallSetting("GETSS_FAIL_CALLS");
    plan.ReadFailFrequencies = NumberSetSetting("GETSS_FAIL_FREQS");
    plan.SS = NumberMapSetting("READING_SS");
    plan.RawSS = NumberMapSetting("READING_RAWSS");
    plan.RSSI = NumberMapSetting("READING_RSSI");
    plan.AGC = NumberMapSetting("READING_AGC");
    return plan;
}

// A call takes its time to within a few microseconds, not a timer tick.
void TakeTime(std::chrono::microseconds callTime) {
    standin::WaitUntil(std::chrono::steady_clock::now() + callTime);
}

// A chosen value in place of the band's, read as a signed 32-bit number.
template <typename Field>
void Choose(const std::map<std::uint32_t, std::uint32_t>& chosen, std::uint32_t frequency,
            Field& field) {
    if (auto value = chosen.find(frequency); value != chosen.end()) {
        field = static_cast<Field>(static_cast<std::int32_t>(value->second));
    }
}

class Pipeline {
public:
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        plan_ = MakePlan();
        earlier_.reset();
        latest_.reset();
        tuneCalls_ = 0;
        readCalls_ = 0;
    }

    // The lock is held for the call's whole time: the tuner does one thing at a time.
    std::int32_t Tune(std::uint32_t frequency, bool restart, bool forcedFailure) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint32_t call = ++tuneCalls_;
        TakeTime(plan_.CallTime);
        if (forcedFailure || plan_.TuneFailCalls.Contains(call) ||
            plan_.TuneFailFrequencies.count(frequency) != 0) {
            return kPipelineNoLock;
        }
        if (restart) latest_.reset();
        earlier_ = latest_;
        latest_ = frequency;
        return kPipelineDone;
    }

    std::int32_t Read(FmReading& reading, std::uint32_t& frequency, bool forcedFailure) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint32_t call = ++readCalls_;
        TakeTime(plan_.CallTime);
        if (forcedFailure) return kPipelineNoLock;
        if (!earlier_) return kPipelineNotFilled;
        if (plan_.ReadFailCalls.Contains(call) ||
            plan_.ReadFailFrequencies.count(*earlier_) != 0) {
            return kPipelineNoLock;
        }
        frequency = *earlier_;
        reading = FmBandReading(frequency, plan_.Seed);
        Choose(plan_.SS, frequency, reading.SS);
        Choose(plan_.RawSS, frequency, reading.RawSS);
        Choose(plan_.RSSI, frequency, reading.RSSI);
        Choose(plan_.AGC, frequency, reading.AGC);
        return kPipelineDone;
    }

private:
    std::mutex mutex_;  // guards everything below
    PipelinePlan plan_;
    std::optional<std::uint32_t> earlier_;  // the frequency the next reading belongs to
    std::optional<std::uint32_t> latest_;
    std::uint32_t tuneCalls_ = 0;
    std::uint32_t readCalls_ = 0;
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

}  // namespace sim
