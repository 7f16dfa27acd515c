// Each entry point's answer in a replay: the traced result, the traced
// records filled in, after the traced duration; a call that departs from the
// trace gets the entry point's failure result.
#include <cstring>

#include "Backends.h"
#include "ReplaySession.h"

namespace sim {
namespace replay {
namespace {

// Takes the call from the trace and answers it: effect(traced) does what
// the call does beyond its result, once it is journaled (a scan or stream may
// begin before the call returns).
template <typename Result, typename Effect>
Answer<Result> FromTrace(const Call<Result>& call, Effect effect) {
    const TracedCall* traced = Take(call.Text, Clock::now());
    if (traced == nullptr) return {call.Failure};
    return TracedAnswer<Result>(*traced, [traced, effect] { effect(*traced); });
}

template <typename Result>
Answer<Result> FromTrace(const Call<Result>& call) {
    const TracedCall* traced = Take(call.Text, Clock::now());
    if (traced == nullptr) return {call.Failure};
    return TracedAnswer<Result>(*traced);
}

std::size_t IndexOf(const TracedCall& traced) {
    return static_cast<std::size_t>(&traced - TheSession().Traced.Calls.data());
}

// A call whose scan or stream runs on a thread of the library's own, which
// start(traced, hold) starts and which begins once the call is journaled.
// One whose thread can't start fails the call, as the model's does, and the
// replay departs there: the traced run went on, this one can't.
template <typename Start>
Answer<std::uint32_t> OnAThread(const Call<std::uint32_t>& call, const char* what, Start start) {
    const TracedCall* traced = Take(call.Text, Clock::now());
    if (traced == nullptr) return {call.Failure};
    Answer<std::uint32_t> answer = TracedAnswer<std::uint32_t>(*traced);
    if (!start(*traced, answer.Hold)) {
        EndHere(traced->Line, std::string("no thread could be started to replay ") + what);
        return {call.Failure, {}, false};
    }
    return answer;
}

}  // namespace

Answer<RadioHandle> OpenRadioDevice(const Call<RadioHandle>& call, std::uint32_t) { return FromTrace(call); }

Answer<std::uint32_t> CloseRadioDevice(const Call<std::uint32_t>& call, RadioHandle) {
    // Nothing of the receiver's runs on once it is closed.
    StopFill();
    StopStream();
    return FromTrace(call);
}

Answer<std::uint32_t> GetInfo(const Call<std::uint32_t>& call, RadioHandle, RadioInfo* info) {
    return FromTrace(call, [info](const TracedCall& traced) {
        if (info != nullptr && traced.Info) std::memcpy(info, traced.Info->data(), sizeof *info);
    });
}

Answer<std::uint32_t> SetPower(const Call<std::uint32_t>& call, RadioHandle, std::uint32_t) {
    return FromTrace(call);
}

Answer<std::uint32_t> SetAtten(const Call<std::uint32_t>& call, RadioHandle, std::uint32_t) {
    return FromTrace(call);
}

Answer<std::uint32_t> SetAGC(const Call<std::uint32_t>& call, RadioHandle, std::uint32_t) {
    return FromTrace(call);
}

Answer<std::uint32_t> BlockScan(const Call<std::uint32_t>& call, RadioHandle, std::uint32_t* slots, std::uint32_t,
                                std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return OnAThread(call, "the block scan", [slots](const TracedCall& traced, std::shared_ptr<void>& hold) {
        // The trace's levels lie within its table, of the count this call has.
        return slots == nullptr || traced.Value == 0 || StartFill(IndexOf(traced), slots, hold);
    });
}

Answer<std::uint32_t> StopBlockScan(const Call<std::uint32_t>& call, RadioHandle) {
    StopFill();
    return FromTrace(call);
}

Answer<std::int32_t> SetFreqPipelined(const Call<std::int32_t>& call, RadioHandle, std::uint32_t, std::int32_t,
                                      std::int32_t) {
    return FromTrace(call);
}

Answer<std::int32_t> GetSSPipelined(const Call<std::int32_t>& call, RadioHandle, std::int32_t* ss,
                                    std::uint8_t* rawSS, std::int32_t* rssi, std::int32_t* agc) {
    return FromTrace(call, [=](const TracedCall& traced) {
        // Traced only with all four places given.
        if (!traced.Delivered) return;
        *ss = traced.Delivered->SS;
        *rawSS = traced.Delivered->RawSS;
        *rssi = traced.Delivered->RSSI;
        *agc = traced.Delivered->AGC;
    });
}

Answer<std::uint32_t> CodecStart(const Call<std::uint32_t>& call, RadioHandle, CodecCallback callback,
                                 void* context) {
    return OnAThread(call, "the codec stream", [=](const TracedCall& traced, std::shared_ptr<void>& hold) {
        return traced.Value == 0 || StartStream(IndexOf(traced), callback, context, hold);
    });
}

Answer<std::uint32_t> CodecStop(const Call<std::uint32_t>& call, RadioHandle) {
    StopStream();
    return FromTrace(call);
}

Answer<std::uint32_t> CodecRead(const Call<std::uint32_t>& call, RadioHandle, void* buffer, std::uint32_t size) {
    return StreamRead(call, buffer, size);
}

const Backend& Entries() {
    static const Backend table = SIM_BACKEND_TABLE;
    return table;
}

}  // namespace replay
}  // namespace sim
