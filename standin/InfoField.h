// The extra of GetInfo's line in a trace, written here beside its reader
// (TraceReader.*): "bytes <the 42 bytes in hex> IdText "<IdText>"". The
// bytes are the record, which a replay fills in again; the IdText is for
// the reader of the trace, up to its first NUL, in quotes, a quote and a
// backslash after a backslash, and a control byte (as the escaper takes
// one, Escape.h) as \x1b and the like. Other bytes stand as they are: an
// IdText outside ASCII is UTF-8, as the rest of the trace.
#pragma once

#include "JournalLine.h"
#include "ReceiverApi.h"

namespace standin {

void AppendInfoField(LineText& line, const RadioInfo& info);

}  // namespace standin
