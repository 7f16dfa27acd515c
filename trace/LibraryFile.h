// A look at the maker's library file before it is loaded, for what the
// platform's loader would not refuse but crash on. One source file per
// platform.
#pragma once

#include <optional>
#include <string>

namespace trace {

// Why the file can't be a whole library, e.g. "it is cut short: ..."; none
// when it looks whole (or is no library the loader would take at all, which
// the loader then says itself).
std::optional<std::string> WhyNotWhole(const std::string& path);

}  // namespace trace
