// The model's answer to each call: what the simulated receiver does and the
// result it gives. The exports journal it and apply a forced result.
#include <chrono>

#include "Backends.h"
#include "BlockScanner.h"
#include "CodecStream.h"
#include "Device.h"
#include "DeviceAnswers.h"
#include "Journal.h"
#include "PacedWait.h"
#include "Pipeline.h"
#include "Settings.h"

namespace sim::model {
namespace {

// Success on the open receiver; on no receiver the library's own failure,
// which reached none.
Answer<std::uint32_t> OnOpen(RadioHandle handle) {
    const bool open = IsOpenHandle(handle);
    return {open ? kAnswerDone : kAnswerFailed, {}, open};
}

// The set time from the call's start, kept closely: slept, then spun for
// its last 100 microseconds, so that a trace shows the time as set.
template <typename Result>
void TakeTime(const Call<Result>& call, const char* setting) {
    standin::WaitUntil(call.Began + std::chrono::milliseconds(NumberSetting(setting, 0)));
}

}  // namespace

Answer<RadioHandle> OpenRadioDevice(const Call<RadioHandle>& call, std::uint32_t) {
    // A receiver that is slow to answer, for a stop requested during the
    // set-up to be tested.
    TakeTime(call, "OPEN_MS");
    return {OpenDevice()};
}

Answer<std::uint32_t> CloseRadioDevice(const Call<std::uint32_t>& call, RadioHandle handle) {
    // A receiver that is slow to let go, for a program's patience to be tested.
    TakeTime(call, "CLOSE_MS");
    const bool open = IsOpenHandle(handle);
    if (open) CloseDevice();
    return {open ? kAnswerDone : kAnswerFailed, {}, open};
}

Answer<std::uint32_t> GetInfo(const Call<std::uint32_t>&, RadioHandle handle, RadioInfo* info) {
    const bool valid = IsOpenHandle(handle) && info != nullptr && info->Size == kRadioInfoSize;
    if (valid) FillInfo(*info);
    return {valid ? kAnswerDone : kAnswerFailed, {}, valid};
}

Answer<std::uint32_t> SetPower(const Call<std::uint32_t>&, RadioHandle handle, std::uint32_t) {
    return OnOpen(handle);
}

Answer<std::uint32_t> SetAtten(const Call<std::uint32_t>&, RadioHandle handle, std::uint32_t) {
    return OnOpen(handle);
}

Answer<std::uint32_t> SetAGC(const Call<std::uint32_t>&, RadioHandle handle, std::uint32_t) {
    return OnOpen(handle);
}

Answer<std::uint32_t> BlockScan(const Call<std::uint32_t>&, RadioHandle handle, std::uint32_t* slots,
                                std::uint32_t count, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    if (!IsOpenHandle(handle) || slots == nullptr || count == 0) return {kAnswerFailed, {}, false};
    // Its thread begins once the call is journaled, so that whatever it
    // journals comes after the call. A scan whose thread can't start fails it.
    Answer<std::uint32_t> answer{kAnswerDone};
    if (!StartBlockScanner(slots, count, answer.Hold)) return {kAnswerFailed, {}, false};
    return answer;
}

Answer<std::uint32_t> StopBlockScan(const Call<std::uint32_t>&, RadioHandle handle) {
    const bool open = IsOpenHandle(handle);
    if (open) StopBlockScanner();
    return {open ? kAnswerDone : kAnswerFailed, {}, open};
}

// The third argument asks for a fresh pipeline; the fourth is journaled only.
Answer<std::int32_t> SetFreqPipelined(const Call<std::int32_t>& call, RadioHandle handle, std::uint32_t frequency,
                                      std::int32_t a3, std::int32_t) {
    if (!IsOpenHandle(handle)) return {call.Failure, {}, false};
    return {PipelineTune(frequency, a3 != 0, call.ForcedFailure)};
}

Answer<std::int32_t> GetSSPipelined(const Call<std::int32_t>& call, RadioHandle handle, std::int32_t* ss,
                                    std::uint8_t* rawSS, std::int32_t* rssi, std::int32_t* agc) {
    if (!IsOpenHandle(handle)) return {call.Failure, {}, false};
    if (ss == nullptr || rawSS == nullptr || rssi == nullptr || agc == nullptr) {
        return {kPipelineNullPointer, {}, false};
    }
    FmReading reading{};
    std::uint32_t frequency = 0;
    const std::int32_t result = PipelineRead(reading, frequency, call.ForcedFailure);
    if (result != kPipelineDone) return {result};
    return {result, [=] {
                *ss = reading.SS;
                *rawSS = reading.RawSS;
                *rssi = reading.RSSI;
                *agc = reading.AGC;
                // Which frequency the reading belongs to, so that its label can be checked.
                JournalEvent("Reading", Argument(frequency) + " SS=" + Argument(reading.SS) +
                                            " RawSS=" + Argument(unsigned{reading.RawSS}) +
                                            " RSSI=" + Argument(reading.RSSI) + " AGC=" + Argument(reading.AGC));
            }};
}

Answer<std::uint32_t> CodecStart(const Call<std::uint32_t>&, RadioHandle handle, CodecCallback callback,
                                 void* context) {
    if (!IsOpenHandle(handle)) return {kAnswerFailed, {}, false};
    // Its thread begins once the call is journaled: callbacks may begin
    // before CodecStart returns. A stream whose thread can't start fails it.
    Answer<std::uint32_t> answer{kAnswerDone};
    if (!StartCodecStream(handle, callback, context, answer.Hold)) return {kAnswerFailed, {}, false};
    return answer;
}

Answer<std::uint32_t> CodecStop(const Call<std::uint32_t>&, RadioHandle handle) {
    const bool open = IsOpenHandle(handle);
    // Journals what the stream delivered, before this call's line.
    if (open) StopCodecStream();
    return {open ? kAnswerDone : kAnswerFailed, {}, open};
}

Answer<std::uint32_t> CodecRead(const Call<std::uint32_t>&, RadioHandle handle, void* buffer, std::uint32_t size) {
    if (!IsOpenHandle(handle) || buffer == nullptr) return {kAnswerFailed, {}, false};
    return {ReadCodecStream(buffer, size)};
}

const Backend& Entries() {
    static const Backend table = SIM_BACKEND_TABLE;
    return table;
}

}  // namespace sim::model
