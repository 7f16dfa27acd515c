// Compiled into each tracer with the file name it is built under
// (trace/CMakeLists.txt).
#include "TraceLine.h"

namespace trace {

const char* LibraryFile() { return TRACE_LIBRARY_FILE; }

}  // namespace trace
