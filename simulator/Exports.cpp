// The simulated library's exports: each does the work every call shares,
// once, around the slot of the backend chosen at the first call (the replay
// when VKSIM_REPLAY is set, else the model): the call's journal text, the
// settings' check, a forced VKSIM_RESULT_<EntryPoint>, and the journal line
// of the answer, before the effect that comes after it.
#include <chrono>
#include <optional>
#include <type_traits>

#include "ApiExport.h"
#include "Backends.h"
#include "Journal.h"
#include "Pipeline.h"
#include "Replay.h"
#include "Settings.h"
#include "SettingsCheck.h"

namespace {

using sim::Answer;

const sim::Backend& Chosen() {
    static const sim::Backend& chosen = sim::Replaying() ? sim::replay::Entries() : sim::model::Entries();
    return chosen;
}

// How a forced result takes the place of the backend's. Whatever is forced,
// a call that never reached the receiver (Answer::Reached) keeps the
// backend's own answer: the receiver was not asked.
enum class Forcing {
    // A forced failure (0) answers at once, the backend not asked; any other
    // result replaces the backend's, which does what it does (but a scan or
    // stream whose thread could not start fails all the same).
    Answers,
    // The backend does what it does all the same (stops or closes, so that
    // nothing runs on once the library is unloaded; fills the record where
    // VKSIM_INFO=filled), the forced result in place of its own.
    AfterEffect,
    // The pipelined calls, 0 their success: every call on the open receiver
    // takes its time and fails with the forced result, and has no effect.
    OnOpenReceiver,
};

template <typename Result, typename... Arguments>
Result Answered(const char* entryPoint, Forcing forcing, Result failure, const std::string& text,
                Answer<Result> (*slot)(const sim::Call<Result>&, Arguments...),
                std::type_identity_t<Arguments>... arguments) {
    const auto began = std::chrono::steady_clock::now();
    // Refused settings open nothing, and every call answers with its failure.
    Answer<Result> answer{failure};
    if (sim::SettingsAccepted()) {
        const std::optional<std::uint32_t> forced = sim::ForcedResult(entryPoint);
        if (forced && forcing == Forcing::Answers && *forced == 0) {
            answer.Value = static_cast<Result>(*forced);
        } else {
            const bool forcedFailure = forced && forcing == Forcing::OnOpenReceiver;
            answer = slot(sim::Call<Result>{text, failure, forcedFailure, began}, arguments...);
            if (forced && answer.Reached) answer.Value = static_cast<Result>(*forced);
        }
    }
    const std::string result = standin::Argument(answer.Value);
    if (answer.Missing) {
        sim::JournalEvent("Missing", standin::JournalLine(text, result));
    } else {
        sim::JournalCall(text, result);
    }
    answer.Hold.reset();
    if (answer.Then) answer.Then();
    return answer.Value;
}

template <typename Result, typename... Arguments>
Result Answered(const char* entryPoint, Forcing forcing, Result failure,
                Answer<Result> (*slot)(const sim::Call<Result>&, Arguments...),
                std::type_identity_t<Arguments>... arguments) {
    return Answered(entryPoint, forcing, failure, standin::CallText(entryPoint, arguments...), slot, arguments...);
}

constexpr std::uint32_t kFailed = 0;
constexpr std::int32_t kPipelineFailed = sim::kPipelineNotOpen;

}  // namespace

RADIO_EXPORT RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector) {
    return Answered("OpenRadioDevice", Forcing::Answers, RadioHandle{0}, Chosen().OpenRadioDevice, selector);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CloseRadioDevice(RadioHandle handle) {
    return Answered("CloseRadioDevice", Forcing::AfterEffect, kFailed, Chosen().CloseRadioDevice, handle);
}

RADIO_EXPORT std::uint32_t RADIO_CALL GetInfo(RadioHandle handle, RadioInfo* info) {
    // Journaled with the Size the program passed, which the record filled may overwrite.
    const std::uint32_t size = info != nullptr ? info->Size : 0u;
    // VKSIM_INFO=filled: the record filled whatever result is forced, as a
    // library may fill it and answer 0.
    const Forcing forcing = sim::Setting("INFO") == "filled" ? Forcing::AfterEffect : Forcing::Answers;
    return Answered("GetInfo", forcing, kFailed, standin::CallText("GetInfo", handle, info, size),
                    Chosen().GetInfo, handle, info);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetPower(RadioHandle handle, std::uint32_t state) {
    return Answered("SetPower", Forcing::Answers, kFailed, Chosen().SetPower, handle, state);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetAtten(RadioHandle handle, std::uint32_t state) {
    return Answered("SetAtten", Forcing::Answers, kFailed, Chosen().SetAtten, handle, state);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetAGC(RadioHandle handle, std::uint32_t mode) {
    return Answered("SetAGC", Forcing::Answers, kFailed, Chosen().SetAGC, handle, mode);
}

RADIO_EXPORT std::uint32_t RADIO_CALL BlockScan(RadioHandle handle, std::uint32_t* slots, std::uint32_t count,
                                                std::uint32_t a4, std::uint32_t a5, std::uint32_t a6,
                                                std::uint32_t a7) {
    return Answered("BlockScan", Forcing::Answers, kFailed, Chosen().BlockScan, handle, slots, count, a4, a5, a6,
                    a7);
}

RADIO_EXPORT std::uint32_t RADIO_CALL StopBlockScan(RadioHandle handle) {
    return Answered("StopBlockScan", Forcing::AfterEffect, kFailed, Chosen().StopBlockScan, handle);
}

RADIO_EXPORT std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency, std::int32_t a3,
                                                      std::int32_t a4) {
    return Answered("SetFreqPipelined", Forcing::OnOpenReceiver, kPipelineFailed, Chosen().SetFreqPipelined, handle,
                    frequency, a3, a4);
}

RADIO_EXPORT std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss, std::uint8_t* rawSS,
                                                    std::int32_t* rssi, std::int32_t* agc) {
    return Answered("GetSSPipelined", Forcing::OnOpenReceiver, kPipelineFailed, Chosen().GetSSPipelined, handle, ss,
                    rawSS, rssi, agc);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CodecStart(RadioHandle handle, CodecCallback callback, void* context) {
    return Answered("CodecStart", Forcing::Answers, kFailed, Chosen().CodecStart, handle, callback, context);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CodecStop(RadioHandle handle) {
    return Answered("CodecStop", Forcing::AfterEffect, kFailed, Chosen().CodecStop, handle);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CodecRead(RadioHandle handle, void* buffer, std::uint32_t size) {
    return Answered("CodecRead", Forcing::Answers, kFailed, Chosen().CodecRead, handle, buffer, size);
}
