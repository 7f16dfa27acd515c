// The one system write that the tracer's files (the trace, its data file)
// are appended with. The shipped tracer's is the system's own
// (WriteSource.cpp); a tracer built for the tests alone takes
// WriteSourceFaults.cpp in its place, whose n-th write fails or falls short.
#pragma once

#include <cstddef>

namespace trace {

// As standin::WriteOnce: how many bytes the write took, or -1.
long TraceWrite(int descriptor, const void* bytes, std::size_t size);

}  // namespace trace
