// The entry points of pipelined tuning. 0 is success here.
#include <string>

#include "ApiExport.h"
#include "Device.h"
#include "Journal.h"
#include "Replay.h"
#include "Pipeline.h"

using sim::JournalArgument;

// The third argument asks for a fresh pipeline; the fourth is journaled only.
RADIO_EXPORT std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency,
                                                    std::int32_t a3, std::int32_t a4) {
    // A replayed call returns before the handle check and the journaling, so none of the steps
    // below run for it.
    if (sim::Replaying()) return sim::ReplaySetFreqPipelined(handle, frequency, a3, a4);
    // A handle that isn't open never reaches PipelineTune, yet the refusal is still journaled
    // below. Any nonzero a3, such as 1 or -1, counts as true.
    const std::int32_t result =
        sim::IsOpenHandle(handle) ? sim::PipelineTune(frequency, a3 != 0) : sim::kPipelineNotOpen;
    sim::JournalCall("SetFreqPipelined",
                     {JournalArgument(handle), JournalArgument(frequency), JournalArgument(a3),
                      JournalArgument(a4)},
                     JournalArgument(result));
    return result;
}

RADIO_EXPORT std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss,
                                                  std::uint8_t* rawSS, std::int32_t* rssi,
                                                  std::int32_t* agc) {
    if (sim::Replaying()) return sim::ReplayGetSSPipelined(handle, ss, rawSS, rssi, agc);
    sim::FmReading reading{};
    std::uint32_t frequency = 0;
    std::int32_t result = sim::kPipelineNotOpen;
    if (sim::IsOpenHandle(handle)) {
        // All four pointers are checked before the read, so PipelineRead runs only when its
        // reading can be handed over. With a handle that isn't open, kPipelineNotOpen wins over
        // null pointers.
        const bool placed = ss != nullptr && rawSS != nullptr && rssi != nullptr && agc != nullptr;
        result = placed ? sim::PipelineRead(reading, frequency) : sim::kPipelineNullPointer;
    }
    // On any other result the caller's variables keep their old values.
    if (result == sim::kPipelineDone) {
        *ss = reading.SS;
        *rawSS = reading.RawSS;
        *rssi = reading.RSSI;
        *agc = reading.AGC;
    }
    sim::JournalCall("GetSSPipelined",
                     {JournalArgument(handle), sim::JournalPointer(ss), sim::JournalPointer(rawSS),
                      sim::JournalPointer(rssi), sim::JournalPointer(agc)},
                     JournalArgument(result));
    // Which frequency the reading belongs to, so that its label can be checked.
    if (result == sim::kPipelineDone) {
        // Written after the call's own line and under a separate lock, so a line from another
        // thread can fall between the two.
        sim::JournalEvent(
            "Reading", JournalArgument(frequency) + " SS=" + JournalArgument(reading.SS) +
                           " RawSS=" + JournalArgument(unsigned{reading.RawSS}) + " RSSI=" +
                           JournalArgument(reading.RSSI) + " AGC=" + JournalArgument(reading.AGC));
    }
    return result;
}
