// The entry points of pipelined tuning. 0 is success here.
#include "Device.h"
#include "Export.h"
#include "Journal.h"

using sim::JournalArgument;

SIM_EXPORT std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency,
                                                    std::int32_t a3, std::int32_t a4) {
    const std::int32_t result = 1;
    sim::JournalCall("SetFreqPipelined",
                     {JournalArgument(handle), JournalArgument(frequency), JournalArgument(a3),
                      JournalArgument(a4)},
                     JournalArgument(result));
    return result;
}

SIM_EXPORT std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss,
                                                  std::uint8_t* rawSS, std::int32_t* rssi,
                                                  std::int32_t* agc) {
    const std::int32_t result = 1;
    sim::JournalCall("GetSSPipelined",
                     {JournalArgument(handle), sim::JournalPointer(ss), sim::JournalPointer(rawSS),
                      sim::JournalPointer(rssi), sim::JournalPointer(agc)},
                     JournalArgument(result));
    return result;
}
