// The simulated library's exports: each forwards to the backend chosen at
// the first call, the replay when VKSIM_REPLAY is set, else the model.
#include "ApiExport.h"
#include "Backends.h"
#include "Replay.h"

namespace {

const standin::EntryTable& Backend() {
    // The static is initialised once even if two threads make the first call together, so the
    // program's thread and the codec callback's thread share one backend and its state.
    static const standin::EntryTable& chosen = sim::Replaying() ? sim::replay::Entries() : sim::model::Entries();
    return chosen;
}

}  // namespace

// The handle comes from the chosen backend and goes back to the same one in later calls; nothing
// is checked here, so judging a handle is left to the backend.
RADIO_EXPORT RadioHandle RADIO_CALL OpenRadioDevice(std::uint32_t selector) {
    return Backend().OpenRadioDevice(selector);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CloseRadioDevice(RadioHandle handle) {
    return Backend().CloseRadioDevice(handle);
}

RADIO_EXPORT std::uint32_t RADIO_CALL GetInfo(RadioHandle handle, RadioInfo* info) {
    return Backend().GetInfo(handle, info);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetPower(RadioHandle handle, std::uint32_t state) {
    return Backend().SetPower(handle, state);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetAtten(RadioHandle handle, std::uint32_t state) {
    return Backend().SetAtten(handle, state);
}

RADIO_EXPORT std::uint32_t RADIO_CALL SetAGC(RadioHandle handle, std::uint32_t mode) {
    return Backend().SetAGC(handle, mode);
}

RADIO_EXPORT std::uint32_t RADIO_CALL BlockScan(RadioHandle handle, std::uint32_t* slots, std::uint32_t count,
                                                std::uint32_t a4, std::uint32_t a5, std::uint32_t a6,
                                                std::uint32_t a7) {
    return Backend().BlockScan(handle, slots, count, a4, a5, a6, a7);
}

RADIO_EXPORT std::uint32_t RADIO_CALL StopBlockScan(RadioHandle handle) { return Backend().StopBlockScan(handle); }

RADIO_EXPORT std::int32_t RADIO_CALL SetFreqPipelined(RadioHandle handle, std::uint32_t frequency, std::int32_t a3,
                                                      std::int32_t a4) {
    return Backend().SetFreqPipelined(handle, frequency, a3, a4);
}

// Null output pointers are passed on as they are; refusing them is left to the backend.
RADIO_EXPORT std::int32_t RADIO_CALL GetSSPipelined(RadioHandle handle, std::int32_t* ss, std::uint8_t* rawSS,
                                                    std::int32_t* rssi, std::int32_t* agc) {
    return Backend().GetSSPipelined(handle, ss, rawSS, rssi, agc);
}

// The callback and context go on unwrapped, so the context must stay valid until the stream has
// stopped. ifrecord takes a result of 0 as a stream that did not start.
RADIO_EXPORT std::uint32_t RADIO_CALL CodecStart(RadioHandle handle, CodecCallback callback, void* context) {
    return Backend().CodecStart(handle, callback, context);
}

RADIO_EXPORT std::uint32_t RADIO_CALL CodecStop(RadioHandle handle) { return Backend().CodecStop(handle); }

// ifrecord calls this inside its callback until it gets 0, so the count must pass through
// unchanged: 4096, then 100, then 0 makes 4196 bytes.
RADIO_EXPORT std::uint32_t RADIO_CALL CodecRead(RadioHandle handle, void* buffer, std::uint32_t size) {
    return Backend().CodecRead(handle, buffer, size);
}
