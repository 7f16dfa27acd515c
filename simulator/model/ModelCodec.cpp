// The entry points of the codec stream.
#include "Backends.h"
#include "CodecStream.h"
#include "Device.h"
#include "Journal.h"
#include "Settings.h"

using sim::Argument;

namespace sim::model {

std::uint32_t RADIO_CALL CodecStart(RadioHandle handle, CodecCallback callback,
                                               void* context) {
    const bool valid = sim::IsOpenHandle(handle);
    std::uint32_t result = sim::ForcedResult("CodecStart").value_or(valid ? 1 : 0);
    // Journaled before the stream's thread does anything: callbacks may begin
    // before CodecStart returns. A stream whose thread can't start fails it.
    const auto journal = [&](bool noThread) {
        if (noThread) result = 0;
        sim::JournalCall("CodecStart",
                         {Argument(handle),
                          sim::Argument(reinterpret_cast<const void*>(callback)),
                          sim::Argument(context)},
                         Argument(result));
    };
    if (valid && result != 0) {
        sim::StartCodecStream(handle, callback, context, journal);
    } else {
        journal(false);
    }
    return result;
}

std::uint32_t RADIO_CALL CodecStop(RadioHandle handle) {
    const bool valid = sim::IsOpenHandle(handle);
    // Journals what the stream delivered, then this call.
    if (valid) sim::StopCodecStream();
    const std::uint32_t result = sim::ForcedResult("CodecStop").value_or(valid ? 1 : 0);
    sim::JournalCall("CodecStop", {Argument(handle)}, Argument(result));
    return result;
}

std::uint32_t RADIO_CALL CodecRead(RadioHandle handle, void* buffer, std::uint32_t size) {
    // VKSIM_RESULT_CodecRead can only be 0: nothing is handed out.
    const bool valid = sim::IsOpenHandle(handle) && buffer != nullptr;
    const auto forced = sim::ForcedResult("CodecRead");
    const std::uint32_t result = forced ? *forced : valid ? sim::ReadCodecStream(buffer, size) : 0;
    sim::JournalCall("CodecRead",
                     {Argument(handle), sim::Argument(buffer), Argument(size)},
                     Argument(result));
    return result;
}

}  // namespace sim::model
