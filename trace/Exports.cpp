// The entry points that open, identify, configure and close the receiver,
// those of the block scan and those of pipelined tuning.
#include "ApiExport.h"
#include "Forward.h"
#include "InfoField.h"
#include "MakerLibrary.h"
#include "ScanWatch.h"
#include "TableField.h"
#include "TraceLine.h"

using trace::ArgumentText;
using trace::Forward;
using trace::LineText;
using trace::Maker;

namespace {

// The failure results the tracer answers with for an entry point the maker's
// library lacks: 0 for most, nonzero for the two pipelined calls.
constexpr std::uint32_t kFailed = 0;
constexpr std::int32_t kPipelineFailed = -1;

}  // namespace

RADIO_EXPORT RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector) {
    return Forward("OpenRadioDevice", Maker().OpenRadioDevice, RadioHandle{0}, selector);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CloseRadioDevice(RadioHandle handle) {
    trace::EndScanWatch();
    return Forward("CloseRadioDevice", Maker().CloseRadioDevice, kFailed, handle);
}

RADIO_EXPORT std::uint32_t RADIO_CALL GetInfo(RadioHandle handle, RadioInfo* info) {
    // The Size the program passed, which the replay matches: the library may
    // write a Size of its own into the record it fills.
    const std::uint32_t size = info != nullptr ? info->Size : 0u;
    const GetInfoFn real = Maker().GetInfo;
    if (real == nullptr) return trace::Missing("GetInfo", kFailed, handle, info, size);
    trace::Stopwatch watch;
    const std::uint32_t result = real(handle, info);
    watch.Stop();
    trace::WriteCall(
        watch, "GetInfo", result, [info](LineText& text) {
            if (info != nullptr) standin::AppendInfoField(text, *info);
        }, handle, info, size);
    return result;
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetPower(RadioHandle handle, std::uint32_t state) {
    return Forward("SetPower", Maker().SetPower, kFailed, handle, state);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetAtten(RadioHandle handle, std::uint32_t state) {
    return Forward("SetAtten", Maker().SetAtten, kFailed, handle, state);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetAGC(RadioHandle handle, std::uint32_t mode) {
    return Forward("SetAGC", Maker().SetAGC, kFailed, handle, mode);
}

RADIO_EXPORT std::uint32_t RADIO_CALL BlockScan(RadioHandle handle, std::uint32_t* slots,
                                                std::uint32_t count, std::uint32_t a4,
                                                std::uint32_t a5, std::uint32_t a6,
                                                std::uint32_t a7) {
    // The table's frequencies, read before the library may write a level
    // over any of them, so that the levels can be set from a trace.
    LineText table;
    if (slots != nullptr && count != 0) standin::AppendTableField(table, slots, count);
    const std::uint32_t result = trace::ForwardWith(
        "BlockScan", Maker().BlockScan, kFailed, [&table](LineText& text, std::uint32_t) { text << table.View(); },
        handle, slots, count, a4, a5, a6, a7);
    // Watched from after its line, so that the levels come after it in the trace.
    if (result != 0 && slots != nullptr && count != 0) trace::WatchScan(slots, count);
    return result;
}

RADIO_EXPORT std::uint32_t RADIO_CALL StopBlockScan(RadioHandle handle) {
    trace::EndScanWatch();
    return Forward("StopBlockScan", Maker().StopBlockScan, kFailed, handle);
}

RADIO_EXPORT std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency,
                                                      std::int32_t a3, std::int32_t a4) {
    return Forward("SetFreqPipelined", Maker().SetFreqPipelined, kPipelineFailed, handle,
                   frequency, a3, a4);
}

RADIO_EXPORT std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss,
                                                    std::uint8_t* rawSS, std::int32_t* rssi,
                                                    std::int32_t* agc) {
    // The four values, once the call has delivered them.
    const auto reading = [&](LineText& text, std::int32_t result) {
        if (result != 0 || ss == nullptr || rawSS == nullptr || rssi == nullptr || agc == nullptr) return;
        text << "SS=" << ArgumentText(*ss) << " RawSS=" << ArgumentText(unsigned{*rawSS})
             << " RSSI=" << ArgumentText(*rssi) << " AGC=" << ArgumentText(*agc);
    };
    return trace::ForwardWith("GetSSPipelined", Maker().GetSSPipelined, kPipelineFailed, reading,
                              handle, ss, rawSS, rssi, agc);
}
