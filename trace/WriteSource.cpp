#include "WriteSource.h"

#include "FileUse.h"

namespace trace {

long TraceWrite(int descriptor, const void* bytes, std::size_t size) {
    return standin::SystemWrite(descriptor, bytes, size);
}

}  // namespace trace
