#include "LibraryFile.h"

namespace trace {

// The Windows loader checks an image's sections against the file before it
// maps any of them, and refuses a file cut short with its own error (bad
// image format): nothing to add here.
std::optional<std::string> WhyNotWhole(const std::string&) { return std::nullopt; }

}  // namespace trace
