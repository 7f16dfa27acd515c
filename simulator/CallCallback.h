// How the simulated library calls the program's codec callback. On 32-bit
// Windows it checks as well that the callback removed its argument, as its
// calling convention requires: a callback of another convention corrupts the
// stack of the library's thread, which a real library need not survive, and
// which might otherwise go unseen.
#pragma once

#include "ReceiverApi.h"

namespace sim {

// Calls callback(context). A callback that leaves the stack unbalanced is
// journaled ("@CallbackStackImbalance <bytes>") and ends the process.
void CallCodecCallback(CodecCallback callback, void* context);

}  // namespace sim
