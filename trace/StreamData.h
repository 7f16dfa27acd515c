// The codec stream's bytes: when the trace goes to a regular file, every
// byte that each CodecRead delivered goes, in delivery order, into a data
// file beside it (the trace's name with ".data"), so that a replay hands out
// the same bytes. The file is made at the first CodecRead, so a run that
// reads no stream leaves none; beside a device or a FIFO there is none, and
// the first CodecRead says so.
#pragma once

#include <cstdint>

namespace trace {

// Appends what one CodecRead placed in its buffer; written out before the
// call's line, so that the trace never counts bytes the file lacks.
void RecordDelivered(const void* buffer, std::uint32_t bytes);

}  // namespace trace
