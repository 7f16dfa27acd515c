// The entry points of pipelined tuning. 0 is success here.
#include <string>

#include "Backends.h"
#include "Device.h"
#include "Journal.h"
#include "Pipeline.h"

using sim::Argument;

namespace sim::model {

// The third argument asks for a fresh pipeline; the fourth is journaled only.
std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency,
                                                    std::int32_t a3, std::int32_t a4) {
    // A wrong handle is turned away before PipelineTune, so it takes no call time and uses up no
    // number in the scenario's count of tune calls. With a3 zero, tuning A then B leaves A ready
    // to be read; with a3 nonzero on B, only B is held and the next read gives kPipelineNotFilled.
    const std::int32_t result =
        sim::IsOpenHandle(handle) ? sim::PipelineTune(frequency, a3 != 0) : sim::kPipelineNotOpen;
    sim::JournalCall("SetFreqPipelined",
                     {Argument(handle), Argument(frequency), Argument(a3),
                      Argument(a4)},
                     Argument(result));
    return result;
}

std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss,
                                                  std::uint8_t* rawSS, std::int32_t* rssi,
                                                  std::int32_t* agc) {
    sim::FmReading reading{};
    std::uint32_t frequency = 0;
    std::int32_t result = sim::kPipelineNotOpen;
    // The handle is checked before the pointers, so a call wrong in both gives 1, not 2. Neither
    // failure reaches PipelineRead, so the read count doesn't advance.
    if (sim::IsOpenHandle(handle)) {
        const bool placed = ss != nullptr && rawSS != nullptr && rssi != nullptr && agc != nullptr;
        result = placed ? sim::PipelineRead(reading, frequency) : sim::kPipelineNullPointer;
    }
    // The caller's four variables are written together on success and keep their values on any
    // failure.
    if (result == sim::kPipelineDone) {
        *ss = reading.SS;
        *rawSS = reading.RawSS;
        *rssi = reading.RSSI;
        *agc = reading.AGC;
    }
    sim::JournalCall("GetSSPipelined",
                     {Argument(handle), sim::Argument(ss), sim::Argument(rawSS),
                      sim::Argument(rssi), sim::Argument(agc)},
                     Argument(result));
    // Which frequency the reading belongs to, so that its label can be checked.
    if (result == sim::kPipelineDone) {
        sim::JournalEvent(
            "Reading", Argument(frequency) + " SS=" + Argument(reading.SS) +
                           " RawSS=" + Argument(unsigned{reading.RawSS}) + " RSSI=" +
                           Argument(reading.RSSI) + " AGC=" + Argument(reading.AGC));
    }
    return result;
}

}  // namespace sim::model
