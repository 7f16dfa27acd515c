// Each entry point's answer in a replay: the traced result, the traced
// records filled in, after the traced duration; a call that departs from the
// trace gets the entry point's failure result.
#include <cstring>
#include <initializer_list>

#include "Backends.h"
#include "Journal.h"
#include "PacedWait.h"
#include "Pipeline.h"
#include "Replay.h"
#include "ReplaySession.h"

namespace sim {
namespace replay {
namespace {

// Takes the call from the trace and answers it: effect(traced) does what
// the call does beyond its result, once it is journaled (a scan or stream may
// begin before the call returns); the call returns when the trace has it
// end, counted from the replay's start.
template <typename Result, typename Effect>
Result Answer(const char* entryPoint, std::initializer_list<std::string> arguments, Result failure,
              Effect effect) {
    const auto called = Clock::now();
    const TracedCall* traced = Take(standin::CallText(entryPoint, arguments), called);
    if (traced == nullptr) {
        JournalCall(entryPoint, arguments, Argument(failure));
        return failure;
    }
    // The traced library lacked it: answered at once, as the tracer did.
    if (traced->Missing) {
        JournalEvent("Missing", standin::JournalLine(traced->Call, traced->Result));
        standin::WaitUntil(Due(traced->StartNs));
        return static_cast<Result>(traced->Value);
    }
    JournalCall(entryPoint, arguments, traced->Result);
    effect(*traced);
    standin::WaitUntil(Due(traced->StartNs + traced->DurationNs));
    return static_cast<Result>(traced->Value);
}

template <typename Result>
Result Answer(const char* entryPoint, std::initializer_list<std::string> arguments, Result failure) {
    return Answer(entryPoint, arguments, failure, [](const TracedCall&) {});
}

constexpr std::uint32_t kFailed = 0;

}  // namespace

RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector) {
    return Answer("OpenRadioDevice", {Argument(selector)}, RadioHandle{0});
}

std::uint32_t RADIO_CALL CloseRadioDevice(RadioHandle handle) {
    // Nothing of the receiver's runs on once it is closed.
    StopFill();
    StopStream();
    return Answer("CloseRadioDevice", {Argument(handle)}, kFailed);
}

std::uint32_t RADIO_CALL GetInfo(RadioHandle handle, RadioInfo* info) {
    return Answer("GetInfo",
                  {Argument(handle), Argument(info),
                   Argument(info != nullptr ? info->Size : 0u)},
                  kFailed, [info](const TracedCall& traced) {
                      if (info != nullptr && traced.Info) std::memcpy(info, traced.Info->data(), sizeof *info);
                  });
}

std::uint32_t RADIO_CALL SetPower(RadioHandle handle, std::uint32_t state) {
    return Answer("SetPower", {Argument(handle), Argument(state)}, kFailed);
}

std::uint32_t RADIO_CALL SetAtten(RadioHandle handle, std::uint32_t state) {
    return Answer("SetAtten", {Argument(handle), Argument(state)}, kFailed);
}

std::uint32_t RADIO_CALL SetAGC(RadioHandle handle, std::uint32_t mode) {
    return Answer("SetAGC", {Argument(handle), Argument(mode)}, kFailed);
}

std::uint32_t RADIO_CALL BlockScan(RadioHandle handle, std::uint32_t* slots, std::uint32_t count,
                              std::uint32_t a4, std::uint32_t a5, std::uint32_t a6,
                              std::uint32_t a7) {
    return Answer("BlockScan",
                  {Argument(handle), Argument(slots), Argument(count),
                   Argument(a4), Argument(a5), Argument(a6),
                   Argument(a7)},
                  kFailed, [slots](const TracedCall& traced) {
                      // The trace's levels lie within its table, of the count this call has.
                      if (slots != nullptr && traced.Value != 0) {
                          StartFill(static_cast<std::size_t>(&traced - TheSession().Traced.Calls.data()),
                                    slots);
                      }
                  });
}

std::uint32_t RADIO_CALL StopBlockScan(RadioHandle handle) {
    StopFill();
    return Answer("StopBlockScan", {Argument(handle)}, kFailed);
}

std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency, std::int32_t a3,
                                    std::int32_t a4) {
    return Answer("SetFreqPipelined",
                  {Argument(handle), Argument(frequency), Argument(a3),
                   Argument(a4)},
                  kPipelineNotOpen);
}

std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss, std::uint8_t* rawSS,
                                  std::int32_t* rssi, std::int32_t* agc) {
    return Answer("GetSSPipelined",
                  {Argument(handle), Argument(ss), Argument(rawSS),
                   Argument(rssi), Argument(agc)},
                  kPipelineNotOpen, [=](const TracedCall& traced) {
                      // Traced only with all four places given.
                      if (!traced.Delivered) return;
                      *ss = traced.Delivered->SS;
                      *rawSS = traced.Delivered->RawSS;
                      *rssi = traced.Delivered->RSSI;
                      *agc = traced.Delivered->AGC;
                  });
}

std::uint32_t RADIO_CALL CodecStart(RadioHandle handle, CodecCallback callback, void* context) {
    return Answer("CodecStart",
                  {Argument(handle), Argument(reinterpret_cast<const void*>(callback)),
                   Argument(context)},
                  kFailed, [=](const TracedCall& traced) {
                      if (callback != nullptr && traced.Value != 0) {
                          StartStream(static_cast<std::size_t>(&traced - TheSession().Traced.Calls.data()),
                                      callback, context);
                      }
                  });
}

std::uint32_t RADIO_CALL CodecStop(RadioHandle handle) {
    StopStream();
    return Answer("CodecStop", {Argument(handle)}, kFailed);
}

std::uint32_t RADIO_CALL CodecRead(RadioHandle handle, void* buffer, std::uint32_t size) {
    return StreamRead(handle, buffer, size);
}

const standin::EntryTable& Entries() {
    static const standin::EntryTable table = STANDIN_ENTRY_TABLE;
    return table;
}

}  // namespace replay
}  // namespace sim
