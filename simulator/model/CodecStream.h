// The codec stream: started by CodecStart, with or without a callback of the
// program's, and ended by CodecStop.
#pragma once

#include <cstdint>
#include <functional>

#include "ReceiverApi.h"

namespace sim {

// False when a stream runs already, or when its thread could not be started.
// A null callback starts the codec without calling anything of the
// program's, and without a thread. answered(noThread) is called once that is
// known, before the stream's thread does anything.
bool StartCodecStream(RadioHandle handle, CodecCallback callback, void* context,
                      const std::function<void(bool noThread)>& answered);
// Ends the stream; once it has returned no callback runs or begins. Nothing
// happens when no stream runs.
void StopCodecStream();
// Bytes placed at the start of buffer, at most size; 0 when nothing is ready.
std::uint32_t ReadCodecStream(void* buffer, std::uint32_t size);

}  // namespace sim
