// The codec stream: started by CodecStart, with or without a callback of the
// program's, and ended by CodecStop.
#pragma once

#include <cstdint>
#include <memory>

#include "ReceiverApi.h"

namespace sim {

// False when its thread could not be started; nothing happens when a stream
// runs already. A null callback starts the codec without calling anything of
// the program's, and without a thread. The stream's thread does nothing
// until hold is released: once the call is journaled.
bool StartCodecStream(RadioHandle handle, CodecCallback callback, void* context, std::shared_ptr<void>& hold);
// Ends the stream; once it has returned no callback runs or begins. Nothing
// happens when no stream runs.
void StopCodecStream();
// Bytes placed at the start of buffer, at most size; 0 when nothing is ready.
std::uint32_t ReadCodecStream(void* buffer, std::uint32_t size);

}  // namespace sim
