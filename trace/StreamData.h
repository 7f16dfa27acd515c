// The codec stream's bytes: when the trace goes to a regular file, every
// byte that each CodecRead delivered goes, in delivery order, into a data
// file beside it (the trace's name with ".data"), so that a replay hands out
// the same bytes. The file is made at the first CodecRead, so a run that
// reads no stream leaves none; beside a device or a FIFO there is none, and
// the first CodecRead says so.
//
// Once the data file has not taken a read's bytes whole (a full disk), or
// could not be opened, a mark says so (@StreamLost), and no read's bytes are
// kept from then on: the data file holds every byte of the reads before,
// where a reader expects them, and the lines of the reads from there say
// "bytes not kept" in place of what they delivered.
#pragma once

#include <cstdint>

namespace trace {

// Appends what one CodecRead placed in its buffer; written out before the
// call's line, so that the trace never counts bytes the file lacks. False
// when the bytes are not kept in a data file that should keep them.
bool RecordDelivered(const void* buffer, std::uint32_t bytes);

}  // namespace trace
