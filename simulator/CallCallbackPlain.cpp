// Where the compiler alone keeps the callback's convention.
#include "CallCallback.h"

namespace sim {

void CallCodecCallback(CodecCallback callback, void* context) { callback(context); }

}  // namespace sim
